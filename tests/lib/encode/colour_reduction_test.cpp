// The colour reduction of a cell against exhaustive searches written here:
// over the cell's own colours on many small random cells (never worse), and
// over a whole palette small enough to search.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

#include "colour_reduction.h"
#include "palettes.h"

namespace {

uint32_t distance(const palette8 &p, int a, int b) {
  const int dr = p[a].r - p[b].r, dg = p[a].g - p[b].g, db = p[a].b - p[b].b;
  return static_cast<uint32_t>(dr * dr + dg * dg + db * db);
}

// The least error of the cell when its opaque pixels may take only the colours
// of `choice`, each pixel its nearest.
uint64_t error_with(const palette8 &p, const std::vector<uint8_t> &cell, const std::vector<int> &choice) {
  uint64_t e = 0;
  for (uint8_t v : cell) {
    if (v == 0) continue;
    uint32_t best = UINT32_MAX;
    for (int c : choice) best = std::min(best, distance(p, v, c));
    e += best;
  }
  return e;
}

// Every choice of `k` of `colours`, the least error.
uint64_t exhaustive(const palette8 &p, const std::vector<uint8_t> &cell, const std::vector<int> &colours, int k) {
  uint64_t best = UINT64_MAX;
  std::vector<int> choice;
  std::function<void(size_t)> walk = [&](size_t from) {
    if (static_cast<int>(choice.size()) == k) {
      best = std::min(best, error_with(p, cell, choice));
      return;
    }
    for (size_t i = from; i < colours.size(); ++i) {
      choice.push_back(colours[i]);
      walk(i + 1);
      choice.pop_back();
    }
  };
  walk(0);
  return best;
}

std::vector<int> own_colours(const std::vector<uint8_t> &cell) {
  std::vector<int> c;
  for (uint8_t v : cell)
    if (v != 0 && std::find(c.begin(), c.end(), v) == c.end()) c.push_back(v);
  return c;
}

// What every reduced cell must be: its zeros kept and no other pixel made 0,
// at most four colours, each pixel at the nearest of them, and the error told
// being the error made.
void check_cell(const palette8 &p, const std::vector<uint8_t> &cell, const std::vector<uint8_t> &out,
                const reduction_error &e) {
  ASSERT_EQ(out.size(), cell.size());
  uint64_t squared = 0;
  uint32_t largest = 0;
  int opaque = 0;
  for (size_t i = 0; i < cell.size(); ++i) {
    ASSERT_EQ(cell[i] == 0, out[i] == 0) << "pixel " << i;
    if (cell[i] == 0) continue;
    squared += distance(p, cell[i], out[i]);
    largest = std::max(largest, distance(p, cell[i], out[i]));
    ++opaque;
  }
  EXPECT_LE(colour_reducer::count_colours(out.data(), static_cast<int>(out.size())), 4);
  std::vector<int> kept = own_colours(out);
  EXPECT_EQ(squared, error_with(p, cell, kept)) << "a pixel is not at its nearest kept colour";
  EXPECT_EQ(e.squared, squared);
  EXPECT_EQ(e.largest, largest);
  EXPECT_EQ(e.opaque_pixels, opaque);
}

TEST(ColourReduction, NeverWorseThanTheBestOfTheCellsOwnColours) {
  const palette8 p = test::distinct_palette();
  const colour_reducer reducer(p);
  std::mt19937 rng(20261);
  int better = 0;
  for (int trial = 0; trial < 400; ++trial) {
    const int w = 4 + static_cast<int>(rng() % 2), h = 4 + static_cast<int>(rng() % 2);
    const int nb = 5 + static_cast<int>(rng() % (trial % 10 == 0 ? 21 : 5));  // mostly 5 to 9, some up to 25
    std::vector<int> pool;
    while (static_cast<int>(pool.size()) < nb) {
      int v = 1 + static_cast<int>(rng() % 255);
      if (std::find(pool.begin(), pool.end(), v) == pool.end()) pool.push_back(v);
    }
    const bool transparent = rng() % 3 == 0;
    std::vector<uint8_t> cell(static_cast<size_t>(w * h));
    for (size_t i = 0; i < cell.size(); ++i)
      cell[i] = static_cast<uint8_t>(i < pool.size() ? pool[i] : pool[rng() % pool.size()]);
    if (transparent) cell[rng() % cell.size()] = 0, cell[rng() % cell.size()] = 0;
    std::shuffle(cell.begin(), cell.end(), rng);
    const std::vector<int> own = own_colours(cell);
    const int k = std::count(cell.begin(), cell.end(), 0) > 0 ? 3 : 4;
    if (static_cast<int>(own.size()) <= k) continue;

    std::vector<uint8_t> out(cell.size());
    const reduction_error e = reducer.reduce(cell.data(), static_cast<int>(cell.size()), out.data());
    SCOPED_TRACE("trial " + std::to_string(trial));
    check_cell(p, cell, out, e);
    const uint64_t own_best = exhaustive(p, cell, own, k);
    EXPECT_LE(e.squared, own_best);
    better += e.squared < own_best ? 1 : 0;
  }
  EXPECT_GT(better, 0) << "no cell is helped by a colour of the palette outside it";
}

// A palette of 12 colours (each repeated over the indexes): the whole palette
// can be searched, and the reduction must find the best four for these cells.
TEST(ColourReduction, FindsTheBestOfASmallPaletteWhereACloserColourLiesBetween) {
  palette8 p;
  const rgb8 colours[12] = {{0, 0, 0},     {200, 0, 0},   {0, 200, 0},    {0, 0, 200},  {0, 0, 220},   {0, 0, 210},
                            {255, 255, 0}, {90, 90, 90},  {100, 100, 100}, {95, 95, 95}, {250, 250, 250}, {10, 20, 30}};
  for (int i = 0; i < 256; ++i) p[i] = colours[i % 12];
  const colour_reducer reducer(p);
  struct cell_case {
    const char *name;
    std::vector<uint8_t> cell;
    uint64_t own_best, best;  // worked out by hand, checked by the searches below
  };
  const cell_case cases[] = {
      // Black, red, green four times each, two blues of 200 and 220: one blue
      // must go, and the blue of 210 between them costs half of either.
      {"two blues", {12, 12, 12, 12, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 4, 4}, 2 * 400, 4 * 100},
      // Transparent pixels leave three colours; the greys of 90 and 100 meet
      // at the grey of 95.
      {"two greys and transparency", {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 7, 7, 8, 8}, 2 * 300, 4 * 75},
  };
  for (const cell_case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int> whole;
    for (int i = 1; i <= 12; ++i) whole.push_back(i);
    const int k = std::count(c.cell.begin(), c.cell.end(), 0) > 0 ? 3 : 4;
    ASSERT_EQ(exhaustive(p, c.cell, own_colours(c.cell), k), c.own_best);
    ASSERT_EQ(exhaustive(p, c.cell, whole, k), c.best);
    std::vector<uint8_t> out(c.cell.size());
    const reduction_error e = reducer.reduce(c.cell.data(), static_cast<int>(c.cell.size()), out.data());
    check_cell(p, c.cell, out, e);
    EXPECT_EQ(e.squared, c.best);
  }
}

TEST(ColourReduction, LeavesACellOfFourColoursAsItIs) {
  const palette8 p = test::distinct_palette();
  const colour_reducer reducer(p);
  const std::vector<uint8_t> cell = {0, 9, 9, 200, 0, 9, 31, 31, 200, 200, 0, 0, 9, 31, 200, 9};
  std::vector<uint8_t> out(cell.size());
  const reduction_error e = reducer.reduce(cell.data(), static_cast<int>(cell.size()), out.data());
  EXPECT_EQ(out, cell);
  EXPECT_EQ(e.squared, 0u);
}

}  // namespace
