// What the companion commands share: images as palette indexes, palettes of
// 8-bit colours, the palette file, PCX reading and PNG writing, and files that
// appear whole or not at all.
//
// This layer stands on the format's constants, the graphics library (Allegro 4,
// for PCX) and libpng; it knows nothing of the decoder.
#ifndef KOVRAST_COMPANION_IMAGE_H
#define KOVRAST_COMPANION_IMAGE_H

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
  // Copies `from` with its top-left corner at (x, y), clipped to this image.
  void paste(const rgba_image &from, int32_t x, int32_t y);
};

// The palette that a PCX file of kovrast's carries: each 8-bit component of
// the palette file shifted right by two bits, as kovrast writes it.
palette8 palette_as_pcx(const palette8 &palette);

#endif
