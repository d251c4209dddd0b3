// Palette files (act1.dat) as the tests make them: 256 entries of three
// bytes, blue, green, red, in palette index order.
#ifndef KOVRAST_TESTS_PALETTES_H
#define KOVRAST_TESTS_PALETTES_H

#include <cstdint>
#include <vector>

namespace test {

struct palette_entry {
  int index;                // 0 to 255
  uint8_t blue, green, red;  // in file order
};

// The 768 bytes of a palette file: every entry 0 except `entries`.
std::vector<uint8_t> palette_file(const std::vector<palette_entry> &entries);

}  // namespace test

#endif
