// The image types of the image library: images of palette indexes, images of
// RGBA pixels, and palettes of 8-bit colours. The files are read and written
// elsewhere: palette_file.h, pcx_file.h, png_read.h, png_file.h, gif_file.h,
// frame_picture.h, sheet_layout.h, sprite_sheet.h, input_file.h,
// atomic_file.h.
//
// The library stands on the format's constants, libpng and giflib; it knows
// nothing of the decoder.
#ifndef KOVRAST_IMAGEIO_IMAGE_H
#define KOVRAST_IMAGEIO_IMAGE_H

#include <cstdint>
#include <string>
#include <vector>

#include "dcc_palette.h"

// An image of palette indexes, row by row, top row first.
struct indexed_image {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> pixels;

  indexed_image() = default;
  indexed_image(int32_t w, int32_t h) : width(w), height(h), pixels(static_cast<size_t>(w) * h, 0) {}
  uint8_t at(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  uint8_t &at(int32_t x, int32_t y) { return pixels[static_cast<size_t>(y) * width + x]; }
};

// An image of 8-bit RGBA pixels, row by row, top row first (r, g, b, a).
struct rgba_image {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> pixels;  // 4 bytes a pixel

  rgba_image() = default;
  rgba_image(int32_t w, int32_t h) : width(w), height(h), pixels(static_cast<size_t>(w) * h * 4, 0) {}
  uint8_t *at(int32_t x, int32_t y) { return &pixels[(static_cast<size_t>(y) * width + x) * 4]; }
  const uint8_t *at(int32_t x, int32_t y) const { return &pixels[(static_cast<size_t>(y) * width + x) * 4]; }
};

// The palette that a PCX file of kovrast's carries: each 8-bit component of
// the palette file shifted right by two bits, as kovrast writes it (defined
// with the palette file).
palette8 palette_as_pcx(const palette8 &palette);

#endif
