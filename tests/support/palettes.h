// Palettes as the tests make them, and palette files (act1.dat): 256 entries
// of three bytes, blue, green, red, in palette index order.
#ifndef KOVRAST_TESTS_PALETTES_H
#define KOVRAST_TESTS_PALETTES_H

#include <cstdint>
#include <vector>

#include "dcc_palette.h"

namespace test {

struct palette_entry {
  int index;                // 0 to 255
  uint8_t blue, green, red;  // in file order
};

// The 768 bytes of a palette file: every entry 0 except `entries`.
std::vector<uint8_t> palette_file(const std::vector<palette_entry> &entries);

// A palette in which every index has a colour of its own, each component with
// its two low bits set, so that the 6-bit palette of a PCX image differs
// from it.
palette8 distinct_palette();

}  // namespace test

#endif
