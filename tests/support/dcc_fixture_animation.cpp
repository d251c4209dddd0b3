// The generator first lays out every frame box of a direction (the cell grid
// is anchored at the union of the boxes), then paints frame after frame: each
// frame starts from the content it shows in the persistent store (scene or
// sprite), repaints some of its cells, brings every cell of its own grid down
// to at most four colours and writes itself back to the store.
#include "dcc_fixture_animation.h"

#include <algorithm>
#include <vector>

#include "dcc_fixture_reader.h"

namespace {

struct layout {
  int32_t x, y, w, h;  // xmin, ymin, size
};

uint32_t random_field(dcc_fixture_rng &rng) {
  switch (rng.below(4)) {
    case 0: return 0;
    case 1: return static_cast<uint32_t>(rng.below(16));
    case 2: return static_cast<uint32_t>(rng.below(70000));
    default: return rng.next() ^ (rng.next() << 16);
  }
}

std::vector<layout> random_layout(dcc_fixture_rng &rng, int frames, const dcc_fixture_options &o) {
  std::vector<layout> boxes;
  int min_side = o.empty_frames ? 0 : 1;
  layout b{rng.range(-60, 60), rng.range(-60, 60), rng.range(1, o.max_side), rng.range(1, o.max_side)};
  for (int f = 0; f < frames; ++f) {
    if (f > 0) {
      switch (rng.below(6)) {
        case 0: break;  // the same box
        case 1:         // a step on the grid
          b.x += 4 * rng.range(-2, 2);
          b.y += 4 * rng.range(-2, 2);
          break;
        case 2:  // a small step
          b.x += rng.range(-3, 3);
          b.y += rng.range(-3, 3);
          break;
        case 3:  // another size
          b.w = std::max(min_side, std::min(o.max_side, b.w + rng.range(-6, 6)));
          b.h = std::max(min_side, std::min(o.max_side, b.h + rng.range(-6, 6)));
          break;
        case 4:  // both
          b.x += rng.range(-5, 5);
          b.y += rng.range(-5, 5);
          b.w = std::max(min_side, std::min(o.max_side, b.w + rng.range(-3, 3)));
          b.h = std::max(min_side, std::min(o.max_side, b.h + rng.range(-3, 3)));
          break;
        default:  // somewhere else
          b = {rng.range(-60, 60), rng.range(-60, 60), rng.range(min_side, o.max_side),
               rng.range(min_side, o.max_side)};
      }
    }
    boxes.push_back(b);
  }
  // An empty span starts where the first frame does, which is never past the
  // direction's cell grid (the decoder refuses a frame there).
  for (layout &e : boxes) {
    if (e.w == 0) e.x = boxes[0].x;
    if (e.h == 0) e.y = boxes[0].y;
  }
  return boxes;
}

// Paints one cell of an image with 1 to 4 colours of the direction's set.
void paint(dcc_fixture_rng &rng, const std::vector<uint8_t> &set, std::vector<uint8_t> *img, int32_t stride,
           int32_t x0, int32_t y0, int32_t w, int32_t h) {
  uint8_t c[4];
  int k = rng.range(1, 4);
  for (int i = 0; i < k; ++i) c[i] = set[static_cast<size_t>(rng.below(static_cast<int>(set.size())))];
  int pattern = rng.below(3);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      int pick = pattern == 0 ? rng.below(k) : pattern == 1 ? (x + y) % k : (x / 2 + y) % k;
      (*img)[static_cast<size_t>(y0 + y) * stride + x0 + x] = c[pick];
    }
}

// Keeps at most four colours in the rectangle: later colours become the first.
void limit_colours(std::vector<uint8_t> *img, int32_t stride, int32_t x0, int32_t y0, int32_t w, int32_t h) {
  uint8_t keep[4];
  int n = 0;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      uint8_t &p = (*img)[static_cast<size_t>(y0 + y) * stride + x0 + x];
      if (std::find(keep, keep + n, p) != keep + n) continue;
      if (n < 4)
        keep[n++] = p;
      else
        p = keep[0];
    }
}

dcc_enc_direction random_direction(dcc_fixture_rng &rng, int frames, const dcc_fixture_options &o) {
  dcc_enc_direction dir;
  const int flag = o.compression_flag != -2 ? o.compression_flag : rng.below(5) - 1;
  dir.smallest_flag = flag < 0;
  dir.compression_flag = flag < 0 ? 0 : static_cast<uint32_t>(flag);
  dir.outsize_coded = random_field(rng);
  std::vector<layout> boxes = random_layout(rng, frames, o);

  // Colours: from a couple to all 256, palette index 0 mostly among them.
  static const int sizes[] = {1, 2, 3, 5, 8, 16, 40, 120, 200, 256};
  int nb_colours = sizes[rng.below(10)];
  std::vector<uint8_t> all(256);
  for (int i = 0; i < 256; ++i) all[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
  for (int i = 255; i > 0; --i) std::swap(all[static_cast<size_t>(i)], all[static_cast<size_t>(rng.below(i + 1))]);
  std::vector<uint8_t> set(all.begin(), all.begin() + nb_colours);
  if (rng.chance(70) && std::find(set.begin(), set.end(), 0) == set.end()) set[0] = 0;

  int32_t xmin = INT32_MAX, ymin = INT32_MAX, xmax = INT32_MIN, ymax = INT32_MIN, wmax = 0, hmax = 0;
  for (const layout &b : boxes) {
    xmin = std::min(xmin, b.x);
    ymin = std::min(ymin, b.y);
    xmax = std::max(xmax, b.x + b.w - 1);
    ymax = std::max(ymax, b.y + b.h - 1);
    wmax = std::max(wmax, b.w);
    hmax = std::max(hmax, b.h);
  }
  const int32_t W = xmax - xmin + 1, H = ymax - ymin + 1;
  const bool sprite = rng.chance(40);
  const int32_t store_w = sprite ? wmax : W, store_h = sprite ? hmax : H;
  std::vector<uint8_t> store(static_cast<size_t>(std::max(store_w, 0)) * static_cast<size_t>(std::max(store_h, 0)));
  for (int32_t y = 0; y < store_h; y += 4)
    for (int32_t x = 0; x < store_w; x += 4)
      paint(rng, set, &store, store_w, x, y, std::min(4, store_w - x), std::min(4, store_h - y));
  const int change = rng.range(5, 60);
  const bool optional = rng.chance(30);

  for (int f = 0; f < frames; ++f) {
    const layout &b = boxes[static_cast<size_t>(f)];
    dcc_enc_frame frame;
    frame.width = b.w;
    frame.height = b.h;
    frame.xoffset = b.x;
    frame.bottom_up = rng.below(2);
    frame.yoffset = frame.bottom_up ? b.y : b.y + b.h - 1;
    frame.variable0 = random_field(rng);
    frame.coded_bytes = random_field(rng);
    if (optional) {
      std::vector<uint8_t> bytes;
      for (int i = rng.below(5); i > 0; --i) bytes.push_back(static_cast<uint8_t>(rng.next()));
      frame.set_optional(std::move(bytes));
    }

    const int32_t dx = b.x - xmin, dy = b.y - ymin;
    const int32_t sx = sprite ? 0 : dx, sy = sprite ? 0 : dy;  // the frame's place in the store
    std::vector<uint8_t> px(static_cast<size_t>(b.w) * static_cast<size_t>(b.h));
    for (int32_t y = 0; y < b.h; ++y)
      for (int32_t x = 0; x < b.w; ++x)
        px[static_cast<size_t>(y) * b.w + x] = store[static_cast<size_t>(sy + y) * store_w + sx + x];
    std::vector<int32_t> cols = dcc_fixture_cut(dx, b.w), rows = dcc_fixture_cut(dy, b.h);
    int32_t y0 = 0;
    for (int32_t h : rows) {
      int32_t x0 = 0;
      for (int32_t w : cols) {
        if (f == 0 ? rng.chance(20) : rng.chance(change)) paint(rng, set, &px, b.w, x0, y0, w, h);
        limit_colours(&px, b.w, x0, y0, w, h);
        x0 += w;
      }
      y0 += h;
    }
    for (int32_t y = 0; y < b.h; ++y)
      for (int32_t x = 0; x < b.w; ++x)
        store[static_cast<size_t>(sy + y) * store_w + sx + x] = px[static_cast<size_t>(y) * b.w + x];
    frame.pixels = std::move(px);
    dir.frames.push_back(std::move(frame));
  }
  return dir;
}

}  // namespace

dcc_enc_file dcc_fixture_random_animation(uint32_t seed, const dcc_fixture_options &options) {
  dcc_fixture_rng rng(seed);
  dcc_enc_file file;
  file.facts.file_signature = rng.chance(80) ? 0x74 : static_cast<uint8_t>(rng.next());
  file.facts.version = rng.chance(80) ? 6 : static_cast<uint8_t>(rng.next());
  file.facts.tag = static_cast<int32_t>(random_field(rng));
  file.facts.final_dc6_size = static_cast<int32_t>(random_field(rng));
  int directions = rng.range(1, options.max_directions);
  int frames = rng.range(1, options.max_frames);
  for (int d = 0; d < directions; ++d) file.directions.push_back(random_direction(rng, frames, options));
  return file;
}
