// Seeded random animations for the writer's tests and the round trips: frames
// that move and change size, in both orientations, over content that stays in
// place (the frames are windows on a scene) or moves with the frame (a
// sprite), repainted cell by cell with one to four colours, with optional
// bytes and header values of every width.
#ifndef KOVRAST_DCC_FIXTURE_ANIMATION_H
#define KOVRAST_DCC_FIXTURE_ANIMATION_H

#include <cstdint>

#include "dcc_encoder.h"

struct dcc_fixture_options {
  int max_directions = 3;
  int max_frames = 8;
  int max_side = 40;             // frame width and height up to this
  int compression_flag = -2;     // the flag of every direction; -2: a random one (0 to 3, or the smallest) for each
  bool empty_frames = false;     // allow frames of width or height 0
};

// A small deterministic generator, the same on every platform.
struct dcc_fixture_rng {
  uint64_t state;
  explicit dcc_fixture_rng(uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 1) {}
  uint32_t next() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    uint64_t x = state ^ (state >> 33);
    return static_cast<uint32_t>(x >> 16);
  }
  int below(int n) { return static_cast<int>(next() % static_cast<uint32_t>(n)); }
  int range(int lo, int hi) { return lo + below(hi - lo + 1); }  // lo..hi inclusive
  bool chance(int percent) { return below(100) < percent; }
};

dcc_enc_file dcc_fixture_random_animation(uint32_t seed, const dcc_fixture_options &options);

#endif
