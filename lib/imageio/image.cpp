/*
 * Copies one RGBA image onto another, replacing colour and alpha without blending; pixels that
 * fall outside the target are skipped.
 */
#include "image.h"

#include <algorithm>

void rgba_image::paste(const rgba_image &from, int32_t x, int32_t y) {
  for (int32_t row = 0; row < from.height; ++row) {
    int32_t ty = y + row;
    if (ty < 0 || ty >= height) continue;
    for (int32_t col = 0; col < from.width; ++col) {
      int32_t tx = x + col;
      if (tx < 0 || tx >= width) continue;
      std::copy_n(from.at(col, row), 4, at(tx, ty));
    }
  }
}
