#include "colour_reduction.h"

#include <algorithm>
#include <limits>

namespace {

// The cell's opaque colours: palette index and number of pixels, by index.
struct cell_colours {
  uint8_t index[REDUCTION_MAX_PIXELS];
  int32_t count[REDUCTION_MAX_PIXELS];
  int m = 0;
  bool has_zero = false;
};

// weighted[j][i]: pixels of colour i times the squared distance from colour i
// to colour j. Rows and columns past m are 0, so a padded column adds nothing.
constexpr int max_lanes = 32;
using weight_table = int32_t[max_lanes][max_lanes];

// The first best choice of k (3 or 4) of the m colours, in the order of the
// choices (a < b < c < d): every choice is costed; the minima over the colours
// chosen so far are kept level by level, so that the last level is one
// min-and-add per colour. N, a multiple of 8 that is at least m, lets the
// compiler run each level on whole vectors.
template <int N>
inline __attribute__((always_inline)) void best_own_choice(const weight_table &w, int m, int k, int chosen[4],
                                                           int64_t *best_cost) {
  alignas(32) int32_t m1[N], m2[N], m3[N];
  int64_t best = std::numeric_limits<int64_t>::max();
  for (int a = 0; a < m; ++a) {
    for (int i = 0; i < N; ++i) m1[i] = w[a][i];
    for (int b = a + 1; b < m; ++b) {
      for (int i = 0; i < N; ++i) m2[i] = std::min(m1[i], w[b][i]);
      for (int c = b + 1; c < m; ++c) {
        if (k == 3) {
          int32_t s = 0;
          for (int i = 0; i < N; ++i) s += std::min(m2[i], w[c][i]);
          if (s < best) best = s, chosen[0] = a, chosen[1] = b, chosen[2] = c;
          continue;
        }
        for (int i = 0; i < N; ++i) m3[i] = std::min(m2[i], w[c][i]);
        for (int d = c + 1; d < m; ++d) {
          int32_t s = 0;
          for (int i = 0; i < N; ++i) s += std::min(m3[i], w[d][i]);
          if (s < best) best = s, chosen[0] = a, chosen[1] = b, chosen[2] = c, chosen[3] = d;
        }
      }
    }
  }
  *best_cost = best;
}

// The search for each number of lanes, built twice on x86-64: for the
// processor's base instructions and for AVX2 (eight lanes and a minimum in
// one instruction), the one to run chosen when the program starts.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define KOVRAST_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define KOVRAST_VECTOR_CLONES
#endif
KOVRAST_VECTOR_CLONES void best_of_8(const weight_table &w, int m, int k, int chosen[4], int64_t *cost) {
  best_own_choice<8>(w, m, k, chosen, cost);
}
KOVRAST_VECTOR_CLONES void best_of_16(const weight_table &w, int m, int k, int chosen[4], int64_t *cost) {
  best_own_choice<16>(w, m, k, chosen, cost);
}
KOVRAST_VECTOR_CLONES void best_of_32(const weight_table &w, int m, int k, int chosen[4], int64_t *cost) {
  best_own_choice<32>(w, m, k, chosen, cost);
}

}  // namespace

colour_reducer::colour_reducer(const palette8 &palette) : palette_(palette), distance_(256 * 256) {
  for (int a = 0; a < 256; ++a)
    for (int b = 0; b < 256; ++b) {
      const int dr = palette[a].r - palette[b].r, dg = palette[a].g - palette[b].g, db = palette[a].b - palette[b].b;
      distance_[static_cast<size_t>(a) * 256 + b] = static_cast<uint32_t>(dr * dr + dg * dg + db * db);
    }
  for (int i = 1; i < 256; ++i) {
    bool first = true;
    for (int j = 1; j < i && first; ++j) first = palette[j] != palette[i];
    if (first) candidates_.push_back(static_cast<uint8_t>(i));
  }
}

int colour_reducer::count_colours(const uint8_t *pixels, int count) {
  uint64_t seen[4] = {0, 0, 0, 0};
  int n = 0;
  for (int i = 0; i < count; ++i) {
    const uint64_t bit = uint64_t{1} << (pixels[i] & 63);
    uint64_t &word = seen[pixels[i] >> 6];
    if (!(word & bit)) word |= bit, ++n;
  }
  return n;
}

reduction_error colour_reducer::reduce(const uint8_t *pixels, int count, uint8_t *out) const {
  reduction_error result;
  count = std::max(0, std::min(count, REDUCTION_MAX_PIXELS));
  std::copy(pixels, pixels + count, out);

  // The colours, by palette index, so that the result depends only on the pixels.
  int32_t per_index[256] = {};
  for (int i = 0; i < count; ++i) ++per_index[pixels[i]];
  cell_colours c;
  c.has_zero = per_index[0] > 0;
  for (int v = 1; v < 256; ++v)
    if (per_index[v] > 0) c.index[c.m] = static_cast<uint8_t>(v), c.count[c.m] = per_index[v], ++c.m;
  const int k = DCC_CELL_COLOURS - (c.has_zero ? 1 : 0);
  if (c.m <= k) return result;

  // 1. The best choice among the cell's own colours.
  weight_table w = {};
  for (int j = 0; j < c.m; ++j)
    for (int i = 0; i < c.m; ++i) w[j][i] = c.count[i] * static_cast<int32_t>(distance(c.index[j], c.index[i]));
  int pick[4] = {0, 1, 2, 3};
  int64_t cost = 0;
  if (c.m <= 8)
    best_of_8(w, c.m, k, pick, &cost);
  else if (c.m <= 16)
    best_of_16(w, c.m, k, pick, &cost);
  else
    best_of_32(w, c.m, k, pick, &cost);
  uint8_t chosen[4];
  for (int s = 0; s < k; ++s) chosen[s] = c.index[pick[s]];

  // 2. Steps over the whole palette, each taken only when it lowers the error.
  int slot_of[REDUCTION_MAX_PIXELS];
  auto assign = [&](const uint8_t *set, int *slots) {
    int64_t total = 0;
    for (int i = 0; i < c.m; ++i) {
      int best = 0;
      uint32_t best_d = distance(c.index[i], set[0]);
      for (int s = 1; s < k; ++s) {
        const uint32_t d = distance(c.index[i], set[s]);
        if (d < best_d) best_d = d, best = s;
      }
      slots[i] = best;
      total += int64_t{c.count[i]} * best_d;
    }
    return total;
  };
  cost = assign(chosen, slot_of);
  for (int round = 0; round < 64; ++round) {
    uint8_t next[4];
    std::copy(chosen, chosen + k, next);
    for (int s = 0; s < k; ++s) {
      int64_t sum[3] = {0, 0, 0}, n = 0;
      for (int i = 0; i < c.m; ++i)
        if (slot_of[i] == s) {
          const rgb8 &col = palette_[c.index[i]];
          sum[0] += int64_t{c.count[i]} * col.r, sum[1] += int64_t{c.count[i]} * col.g, sum[2] += int64_t{c.count[i]} * col.b;
          n += c.count[i];
        }
      if (n > 0) {
        // sum(count * |colour - p|^2) = n |mean - p|^2 + a constant: the
        // palette colour nearest to the mean, compared as |sum - n p|^2.
        auto off = [&](uint8_t p) {
          const int64_t dr = sum[0] - n * palette_[p].r, dg = sum[1] - n * palette_[p].g, db = sum[2] - n * palette_[p].b;
          return dr * dr + dg * dg + db * db;
        };
        int64_t best = off(next[s]);
        for (uint8_t p : candidates_) {
          const int64_t e = off(p);
          if (e < best) best = e, next[s] = p;
        }
      } else {
        // A chosen colour that serves none: the palette colour that lowers the error most.
        int64_t best_gain = 0;
        for (uint8_t p : candidates_) {
          int64_t gain = 0;
          for (int i = 0; i < c.m; ++i) {
            const int64_t now = distance(c.index[i], next[slot_of[i]]), with = distance(c.index[i], p);
            if (with < now) gain += int64_t{c.count[i]} * (now - with);
          }
          if (gain > best_gain) best_gain = gain, next[s] = p;
        }
      }
    }
    int next_slots[REDUCTION_MAX_PIXELS];
    const int64_t next_cost = assign(next, next_slots);
    if (next_cost >= cost) break;
    cost = next_cost;
    std::copy(next, next + k, chosen);
    std::copy(next_slots, next_slots + c.m, slot_of);
  }

  // 3. Every opaque pixel to its nearest chosen colour.
  uint8_t to[256];
  for (int i = 0; i < c.m; ++i) to[c.index[i]] = chosen[slot_of[i]];
  for (int i = 0; i < count; ++i) {
    if (pixels[i] == 0) continue;
    out[i] = to[pixels[i]];
    const uint32_t d = distance(pixels[i], out[i]);
    result.squared += d;
    result.largest = std::max(result.largest, d);
    ++result.opaque_pixels;
  }
  return result;
}
