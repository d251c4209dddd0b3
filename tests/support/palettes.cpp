/*
 * Fills palettes by index, either as the bytes of a file or as colours in memory.
 */
#include "palettes.h"

#include <cstdlib>

namespace test {

std::vector<uint8_t> palette_file(const std::vector<palette_entry> &entries) {
  std::vector<uint8_t> bytes(768, 0);
  for (const palette_entry &e : entries) {
    if (e.index < 0 || e.index > 255) abort();  // a fault of the test itself
    // Index 2 fills bytes 6 to 8, and index 255 the last three, 765 to 767.
    const size_t at = static_cast<size_t>(3 * e.index);
    bytes[at] = e.blue;
    bytes[at + 1] = e.green;
    bytes[at + 2] = e.red;
  }
  return bytes;
}

palette8 distinct_palette() {
  palette8 p;
  // Four neighbouring indexes share i | 3, and the i * 7 component tells them apart: 0 to 3 give
  // 3, 7, 15, 23.
  for (int i = 0; i < 256; ++i)
    p[i] = {static_cast<uint8_t>((255 - i) | 3), static_cast<uint8_t>((i * 7) | 3), static_cast<uint8_t>(i | 3)};
  return p;
}

}  // namespace test
