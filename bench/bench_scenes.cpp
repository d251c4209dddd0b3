// The benchmark's animations.
//
// Pixels are painted per 4 x 4 tile of the direction box (the grid the format
// cuts frames on, anchored at the box's top-left corner), each tile with at
// most four colours, and every frame is sized so that its last cell never
// reaches one pixel into the next tile: each frame cell then lies inside one
// tile and has at most four colours, which is what the writer can carry.
#include "bench_scenes.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

uint32_t mix(uint32_t a, uint32_t b = 0, uint32_t c = 0, uint32_t d = 0) {
  uint32_t h = 0x811C9DC5u;
  for (uint32_t v : {a, b, c, d}) {
    h ^= v;
    h *= 0x01000193u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
  }
  return h;
}

// 24 palette indexes, none of them 0 (0 is the transparent colour).
uint8_t colour(uint32_t k) { return static_cast<uint8_t>(10 + 9 * (k % 24)); }

// A frame box in sprite coordinates, top row first.
struct box {
  int32_t x, y, w, h;
};

// The pixel of a tile pattern at (lx, ly) inside its tile; `kinds` limits the
// patterns: 2 = solid or two colours, 3 = also three colours in 2 x 2 quads.
uint8_t tile_pixel(uint32_t seed, int32_t lx, int32_t ly, int kinds) {
  const uint8_t a = colour(seed >> 8), b = colour(seed >> 13), c = colour(seed >> 18);
  const uint32_t type = seed % (kinds == 3 ? 10u : 8u);
  if (type < 5) return a;                                 // solid
  if (type == 5) return (lx + ly) % 2 ? b : a;            // checker
  if (type == 6) return ly % 2 ? b : a;                   // stripes
  if (type == 7) return lx < 2 ? a : b;                   // halves
  const int q = (lx / 2) + 2 * (ly / 2);                  // quads of three colours
  return q == 0 || q == 3 ? a : q == 1 ? b : c;
}

// Grows a side so that the frame's last cell stays inside one tile (the
// format joins a last piece of one pixel to the cell before it).
int32_t safe_side(int32_t offset, int32_t size) {
  while (size > 4 - offset % 4 && (offset + size) % 4 == 1) ++size;
  return size;
}

// Turns boxes and a painter (direction-box coordinates) into frames.
template <class Painter>
dcc_enc_direction make_direction(std::vector<box> boxes, int bottom_up, Painter paint) {
  int32_t ax = boxes[0].x, ay = boxes[0].y;
  for (const box &b : boxes) {
    ax = std::min(ax, b.x);
    ay = std::min(ay, b.y);
  }
  dcc_enc_direction dir;
  for (size_t f = 0; f < boxes.size(); ++f) {
    box b = boxes[f];
    b.w = safe_side(b.x - ax, b.w);
    b.h = safe_side(b.y - ay, b.h);
    dcc_enc_frame frame;
    frame.width = b.w;
    frame.height = b.h;
    frame.xoffset = b.x;
    frame.bottom_up = bottom_up;
    frame.yoffset = bottom_up ? b.y : b.y + b.h - 1;
    frame.variable0 = 0;
    frame.coded_bytes = static_cast<uint32_t>(b.w * b.h / 2);
    frame.pixels.resize(static_cast<size_t>(b.w) * b.h);
    for (int32_t y = 0; y < b.h; ++y)
      for (int32_t x = 0; x < b.w; ++x)
        frame.pixels[static_cast<size_t>(y) * b.w + x] =
            paint(static_cast<int>(f), b, x + b.x - ax, y + b.y - ay, x, y);
    dir.frames.push_back(std::move(frame));
  }
  return dir;
}

// A sprite that sways a little and changes every frame: an ellipse of tiles,
// of which about one in three is repainted each frame and the others every
// fourth frame; transparent (0) outside the ellipse.
struct sprite_params {
  int directions, frames;
  int32_t w, h;  // frame size before the sway
  int32_t sway;  // position and size change by up to this
  uint32_t seed;
  int32_t last_w = 0, last_h = 0;  // when set, the last direction's size: the sizes grow evenly up to it
};

dcc_enc_file make_sprite(const sprite_params &base) {
  dcc_enc_file file;
  for (int d = 0; d < base.directions; ++d) {
    sprite_params p = base;
    if (base.last_w > 0 && base.directions > 1) {
      p.w = base.w + (base.last_w - base.w) * d / (base.directions - 1);
      p.h = base.h + (base.last_h - base.h) * d / (base.directions - 1);
    }
    std::vector<box> boxes;
    for (int f = 0; f < p.frames; ++f) {
      const uint32_t r = mix(p.seed, d, f, 1);
      const int32_t s = p.sway;
      box b{-p.w / 2, -p.h + 10, p.w, p.h};
      if (s > 0) {
        b.x += static_cast<int32_t>(r % (2 * s + 1)) - s;
        b.y += static_cast<int32_t>((r >> 8) % (2 * s + 1)) - s;
        b.w -= static_cast<int32_t>((r >> 16) % (s + 1));
        b.h -= static_cast<int32_t>((r >> 24) % (s + 1));
      }
      boxes.push_back(b);
    }
    auto paint = [&](int f, const box &b, int32_t x, int32_t y, int32_t fx, int32_t fy) -> uint8_t {
      const double ex = (fx + 0.5 - b.w / 2.0) / (b.w / 2.0), ey = (fy + 0.5 - b.h / 2.0) / (b.h / 2.0);
      if (ex * ex + ey * ey > 1.0) return 0;
      const uint32_t tile = mix(p.seed, d, x / 4, y / 4);
      const uint32_t phase = tile % 3 == 0 ? static_cast<uint32_t>(f) : static_cast<uint32_t>(f / 4);
      return tile_pixel(mix(tile, phase, 7), x % 4, y % 4, 3);
    };
    file.directions.push_back(make_direction(boxes, d % 2, paint));
  }
  return file;
}

// A still 200 x 200 scene: a background of tiles of one or two colours, a
// band whose tiles all change colour every frame, and a two-colour disc that
// moves along a loop. `band_tiles` sets how many cells change per frame.
dcc_enc_file make_large(int frames) {
  constexpr int32_t side = 200, band_tiles = 376, disc = 26;
  dcc_enc_file file;
  for (int d = 0; d < 8; ++d) {
    std::vector<box> boxes(static_cast<size_t>(frames), box{-side / 2, -side + 20, side, side});
    const int32_t band_row = 6 + 4 * d;  // first tile row of the band
    auto paint = [&](int f, const box &, int32_t x, int32_t y, int32_t, int32_t) -> uint8_t {
      const int32_t tx = x / 4, ty = y / 4;
      // The disc: one full turn in 200 frames, whatever the number of frames.
      const double a = 2 * M_PI * (f + 25 * d) / 200.0;
      const double cx = side / 2 + 62 * std::cos(a), cy = side / 2 + 62 * std::sin(2 * a);
      const double dx = x + 0.5 - cx, dy = y + 0.5 - cy, r2 = dx * dx + dy * dy;
      if (r2 < disc * disc / 4.0) return r2 < disc * disc / 16.0 ? colour(3 + d) : colour(11 + d);
      const int32_t band_index = (ty - band_row) * (side / 4) + tx;
      if (ty >= band_row && band_index < band_tiles) return colour(mix(d, tx, ty) + static_cast<uint32_t>(f) * 5);
      return tile_pixel(mix(1000 + d, tx, ty), x % 4, y % 4, 2);
    };
    file.directions.push_back(make_direction(boxes, 0, paint));
  }
  return file;
}

// 32 directions of small frames: a disc of tiles, every tile repainted in
// every frame.
dcc_enc_file make_widest(int frames) {
  constexpr int32_t side = 32;
  dcc_enc_file file;
  for (int d = 0; d < 32; ++d) {
    std::vector<box> boxes(static_cast<size_t>(frames), box{-side / 2, -side + 4, side, side});
    auto paint = [&](int f, const box &, int32_t x, int32_t y, int32_t, int32_t) -> uint8_t {
      const double dx = x + 0.5 - side / 2.0, dy = y + 0.5 - side / 2.0;
      if (dx * dx + dy * dy > (side / 2.0) * (side / 2.0)) return 0;
      return tile_pixel(mix(d, x / 4, y / 4, static_cast<uint32_t>(f) + 77), x % 4, y % 4, 3);
    };
    file.directions.push_back(make_direction(boxes, 1, paint));
  }
  return file;
}

}  // namespace

std::vector<std::string> bench_scene_names() {
  return {"typical", "typical-wide", "large", "large-half", "widest", "widest-half", "varied", "varied-half"};
}

bool bench_make_scene(const std::string &name, dcc_enc_file *file) {
  if (name == "typical") {
    *file = make_sprite({8, 16, 100, 120, 2, 1});
  } else if (name == "typical-wide") {
    *file = make_sprite({8, 16, 200, 120, 2, 1});
  } else if (name == "large") {
    *file = make_large(200);
  } else if (name == "large-half") {
    *file = make_large(100);
  } else if (name == "widest") {
    *file = make_widest(256);
  } else if (name == "widest-half") {
    *file = make_widest(128);
  } else if (name == "varied" || name == "varied-half") {
    // A character's sizes: 8 directions of 100 (or 50) frames, from a narrow
    // 17 x 87 to a wide 188 x 140, a box per frame.
    sprite_params p{8, name == "varied" ? 100 : 50, 17, 87, 2, 3};
    p.last_w = 188;
    p.last_h = 140;
    *file = make_sprite(p);
  } else if (name.size() == 9 && name.compare(0, 6, "batch-") == 0) {
    const uint32_t n = static_cast<uint32_t>(std::atoi(name.c_str() + 6));
    const uint32_t r = mix(n, 4242);
    sprite_params p;
    p.directions = 1 + static_cast<int>(r % 8);
    p.frames = 4 + static_cast<int>((r >> 3) % 13);
    p.w = 24 + static_cast<int32_t>((r >> 7) % 77);
    p.h = 24 + static_cast<int32_t>((r >> 14) % 77);
    p.sway = 2;
    p.seed = 100 + n;
    *file = make_sprite(p);
  } else {
    return false;
  }
  return true;
}

std::vector<uint8_t> bench_palette_bytes() {
  std::vector<uint8_t> bytes(768);
  for (int i = 0; i < 256; ++i) {
    bytes[3 * i] = static_cast<uint8_t>(i);                 // blue
    bytes[3 * i + 1] = static_cast<uint8_t>((i * 3) & 255);  // green
    bytes[3 * i + 2] = static_cast<uint8_t>(255 - i);        // red
  }
  return bytes;
}
