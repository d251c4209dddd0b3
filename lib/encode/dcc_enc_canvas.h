// What the decoder keeps from one frame to the next within a direction, as
// the writer and the packing follow it: the direction bitmap, which holds the
// picture reached so far (a cell without an entry carries its pixels over
// from it), and, in each buffer cell, the size and place of the frame cell
// last drawn there.
#ifndef KOVRAST_ENCODE_DCC_ENC_CANVAS_H
#define KOVRAST_ENCODE_DCC_ENC_CANVAS_H

#include <algorithm>
#include <cstdint>
#include <vector>

// The direction bitmap: palette indexes, row by row, all 0 at the start. A
// cell of no pixels (a frame 0 wide or high) holds and writes nothing.
struct dcc_enc_canvas {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> pixels;

  dcc_enc_canvas(int32_t w, int32_t h)
      : width(w), height(h), pixels(static_cast<size_t>(std::max(w, 0)) * static_cast<size_t>(std::max(h, 0)), 0) {}

  // Whether the w x h pixels at (x0, y0) are `cell` (row by row).
  bool holds(int32_t x0, int32_t y0, int32_t w, int32_t h, const uint8_t *cell) const {
    if (w <= 0) return true;
    for (int32_t y = 0; y < h; ++y)
      if (!std::equal(cell + static_cast<size_t>(y) * w, cell + static_cast<size_t>(y + 1) * w,
                      &pixels[static_cast<size_t>(y0 + y) * width + x0]))
        return false;
    return true;
  }
  void write(int32_t x0, int32_t y0, int32_t w, int32_t h, const uint8_t *cell) {
    if (w <= 0) return;
    for (int32_t y = 0; y < h; ++y)
      std::copy_n(cell + static_cast<size_t>(y) * w, w, &pixels[static_cast<size_t>(y0 + y) * width + x0]);
  }
};

// The frame cell last drawn in a buffer cell: its size (-1 before the first,
// which therefore never has the same size) and its place in the direction box.
struct dcc_enc_last_cell {
  int32_t w = -1, h = -1, x0 = 0, y0 = 0;
  bool same_size(int32_t cw, int32_t ch) const { return cw == w && ch == h; }
};

#endif
