// PNG images written with libpng, in any of its colour types and depths, for
// the tests of the commands that read PNG frames.
#ifndef KOVRAST_TESTS_PNG_WRITER_H
#define KOVRAST_TESTS_PNG_WRITER_H

#include <cstdint>
#include <filesystem>
#include <vector>

#include "image.h"

namespace test {

// colour_type and bit_depth as libpng names them (PNG_COLOR_TYPE_...);
// `rows` holds the samples already packed as the type and depth need.
struct png_layout {
  int width = 0, height = 0, colour_type = 0, bit_depth = 8;
  bool interlaced = false;
  std::vector<rgb8> palette;           // PLTE of indexed images
  std::vector<uint8_t> palette_alpha;  // tRNS of indexed images
  bool transparent_grey = false;       // tRNS of a grey image
  uint16_t grey = 0;
  std::vector<std::vector<uint8_t>> rows;
};

// Writes `layout` as it stands: indexes past the palette are written too,
// since the tests make such images on purpose. False when libpng refused.
bool write_png(const std::filesystem::path &path, const png_layout &layout);

}  // namespace test

#endif
