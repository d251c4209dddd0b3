#include "dcc_seeds.h"

#include <cstdio>
#include <cstdlib>

#include "dcc_encoder.h"

namespace {

// A small generator, the same everywhere.
struct seed_rng {
  uint64_t state;
  explicit seed_rng(uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 7) {}
  uint32_t next() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>((state ^ (state >> 29)) >> 17);
  }
  int below(int n) { return static_cast<int>(next() % static_cast<uint32_t>(n)); }
};

struct animation {
  int frames = 3;
  int width = 8, height = 8;   // size of the first frame
  int grow = 0;                // added to both sides at every frame
  int step_x = 0, step_y = 0;  // frame movement per frame
  bool sprite = false;         // content moves with the frame (else the frame is a window on a scene)
  int colours = 4;             // distinct colours per frame, 1 to 4 (any cell is then within the format)
  int repaint = 20;            // percent of the scene repainted between frames
  bool bottom_up = false;
  int optional_bytes = 0;      // per frame
  uint32_t variable0 = 0, coded_bytes = 0;
  int zero_from = -1;          // frames from this one on have width 0
};

// The colour of scene pixel (x, y) in frame f: blocks of colour that change
// in a few places from one frame to the next.
uint8_t scene_colour(const animation &a, uint64_t seed, int f, int x, int y, const uint8_t *palette) {
  int bx = (x + 64) / 3, by = (y + 64) / 5;
  seed_rng r(seed * 1000003u + static_cast<uint64_t>(bx * 131 + by * 7919));
  int c = r.below(a.colours);
  for (int g = 1; g <= f; ++g) {
    seed_rng change(seed * 31u + static_cast<uint64_t>(g * 977 + bx * 131 + by * 7919));
    if (change.below(100) < a.repaint) c = change.below(a.colours);
  }
  return palette[c];
}

dcc_enc_direction make_direction(const animation &a, uint64_t seed, int compression_flag) {
  dcc_enc_direction dir;
  dir.compression_flag = compression_flag;
  dir.outsize_coded = static_cast<uint32_t>(a.width * a.height * a.frames);
  seed_rng r(seed);
  for (int f = 0; f < a.frames; ++f) {
    // Each frame takes its colours from its own small palette.
    uint8_t palette[4];
    for (int k = 0; k < 4; ++k) palette[k] = static_cast<uint8_t>(1 + (seed * 37 + f * 11 + k * 53) % 254);
    dcc_enc_frame fr;
    const int width = a.zero_from >= 0 && f >= a.zero_from ? 0 : a.width + a.grow * f;
    const int height = a.height + a.grow * f;
    fr.width = static_cast<uint32_t>(width < 0 ? 1 : width);
    fr.height = static_cast<uint32_t>(height < 1 ? 1 : height);
    int x = a.step_x * f - a.width / 2, ytop = a.step_y * f - a.height;
    fr.xoffset = x;
    fr.bottom_up = a.bottom_up ? 1 : 0;
    fr.yoffset = a.bottom_up ? ytop : ytop + static_cast<int>(fr.height) - 1;
    fr.variable0 = a.variable0 + static_cast<uint32_t>(f);
    fr.coded_bytes = a.coded_bytes;
    for (int yy = 0; yy < static_cast<int>(fr.height); ++yy)
      for (int xx = 0; xx < static_cast<int>(fr.width); ++xx) {
        int sx = a.sprite ? xx : x + xx, sy = a.sprite ? yy : ytop + yy;
        fr.pixels.push_back(scene_colour(a, seed, f, sx, sy, palette));
      }
    for (int k = 0; k < a.optional_bytes; ++k) fr.optional.push_back(static_cast<uint8_t>(r.next()));
    fr.optional_bytes = static_cast<uint32_t>(fr.optional.size());
    dir.frames.push_back(fr);
  }
  return dir;
}

void add(std::vector<dcc_seed> *out, const std::string &name, const dcc_enc_file &file) {
  dcc_seed s;
  s.name = name + ".dcc";
  std::string error;
  if (!dcc_encode(file, &s.bytes, &error)) {
    fprintf(stderr, "dcc_seed_files: the writer refused %s: %s\n", s.name.c_str(), error.c_str());
    abort();
  }
  out->push_back(s);
}

dcc_enc_file one_direction(const animation &a, uint64_t seed, int flag) {
  dcc_enc_file file;
  file.directions.push_back(make_direction(a, seed, flag));
  return file;
}

}  // namespace

std::vector<dcc_seed> dcc_seed_files() {
  std::vector<dcc_seed> out;
  for (int flag = 0; flag < 4; ++flag) {
    const std::string p = "flag" + std::to_string(flag) + "-";
    animation still;  // a window on a scene that stays in place: equal and carried-over cells
    add(&out, p + "still", one_direction(still, 11 + flag, flag));

    animation moving;  // a window that moves over the scene
    moving.frames = 4;
    moving.width = 11;
    moving.height = 9;
    moving.step_x = 3;
    moving.step_y = -2;
    add(&out, p + "moving", one_direction(moving, 23 + flag, flag));

    animation sprite;  // content that moves with the frame, frames that grow, bottom-up rows
    sprite.frames = 3;
    sprite.width = 6;
    sprite.height = 5;
    sprite.grow = 2;
    sprite.step_x = -5;
    sprite.sprite = true;
    sprite.bottom_up = true;
    sprite.colours = 3;
    add(&out, p + "sprite", one_direction(sprite, 37 + flag, flag));

    animation optional;  // optional bytes, header values of many widths
    optional.frames = 3;
    optional.width = 5;
    optional.height = 7;
    optional.optional_bytes = 1 + flag;
    optional.variable0 = 1000u << (flag * 4);
    optional.coded_bytes = 77u * static_cast<uint32_t>(flag + 1);
    optional.colours = 2;
    add(&out, p + "optional", one_direction(optional, 41 + flag, flag));
  }

  {  // two directions of different shapes
    animation a, b;
    a.frames = b.frames = 2;
    b.width = 13;
    b.height = 3;
    b.colours = 1;
    b.step_y = 4;
    dcc_enc_file file;
    file.directions.push_back(make_direction(a, 51, 3));
    file.directions.push_back(make_direction(b, 52, 1));
    add(&out, "two-directions", file);
  }
  {  // shrinking frames, one colour then several
    animation a;
    a.frames = 4;
    a.width = 14;
    a.height = 14;
    a.grow = -3;
    a.step_x = 1;
    a.step_y = 1;
    a.repaint = 60;
    add(&out, "shrinking", one_direction(a, 61, 3));
  }
  {  // frames of width 0 after the first
    animation a;
    a.frames = 3;
    a.zero_from = 1;
    add(&out, "empty-frames", one_direction(a, 71, 2));
  }
  {  // a single pixel, a single frame
    animation a;
    a.frames = 1;
    a.width = a.height = 1;
    a.colours = 1;
    add(&out, "one-pixel", one_direction(a, 81, 0));
  }
  {  // many small frames
    animation a;
    a.frames = 24;
    a.width = 4;
    a.height = 6;
    a.step_x = 1;
    a.repaint = 35;
    add(&out, "many-frames", one_direction(a, 91, 3));
  }
  {  // as many frames as a direction holds
    animation a;
    a.frames = 256;
    a.width = 5;
    a.height = 4;
    a.step_x = 1;
    a.step_y = 1;
    a.repaint = 10;
    a.colours = 2;
    add(&out, "256-frames", one_direction(a, 101, 3));
  }
  {  // a long walk over a larger scene, in three directions
    animation a;
    a.frames = 16;
    a.width = 16;
    a.height = 14;
    a.step_x = 2;
    a.step_y = -1;
    a.repaint = 15;
    dcc_enc_file file;
    for (int d = 0; d < 3; ++d) file.directions.push_back(make_direction(a, 111 + d, 3 - d));
    add(&out, "long-walk", file);
  }
  {  // no directions at all
    dcc_enc_file file;
    add(&out, "no-directions", file);
  }
  return out;
}
