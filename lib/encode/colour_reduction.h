// Colour reduction of one frame cell.
//
// A cell, as the decoder cuts a frame, holds at most DCC_CELL_COLOURS palette
// indexes, index 0 (the transparent background) among them. For a cell that
// holds more, the reducer chooses at most four indexes and maps every pixel to
// one of them so that the cell's total squared error in RGB (the palette's
// 8-bit values) is small:
//
//   1. among the cell's own colours, the best choice, found exactly: every
//      choice of k of the cell's m opaque colours (k = 4, or 3 when the cell
//      holds index 0) is costed, each in one pass over the m colours, with the
//      per-colour minima carried from one level of the choice to the next;
//   2. then, over the whole palette, alternate steps that only lower the
//      error: each opaque colour goes to its nearest chosen colour, and each
//      chosen colour is replaced by the palette colour nearest to the weighted
//      mean of the colours it serves (which minimises that group's squared
//      error exactly); a chosen colour that serves none is replaced by the
//      palette colour that lowers the error most.
//
// So the error is never larger than the best choice among the cell's own
// colours, and smaller where other palette colours do better. Transparency is
// exact: a pixel of index 0 stays 0, no other pixel becomes 0 (index 0 is
// never chosen for an opaque colour). The result depends only on the cell's
// pixels, so equal cells come out equal.
#ifndef KOVRAST_ENCODE_COLOUR_REDUCTION_H
#define KOVRAST_ENCODE_COLOUR_REDUCTION_H

#include <cstdint>
#include <vector>

#include "dcc_format.h"
#include "dcc_palette.h"

constexpr int REDUCTION_MAX_PIXELS = DCC_MAX_CELL_SIDE * DCC_MAX_CELL_SIDE;

// Squared RGB error of the pixels of one reduced cell.
struct reduction_error {
  uint64_t squared = 0;    // summed over the opaque pixels
  uint32_t largest = 0;    // of one pixel
  int opaque_pixels = 0;   // pixels of the cell other than index 0
};

class colour_reducer {
 public:
  explicit colour_reducer(const palette8 &palette);

  // Squared RGB distance between two palette indexes.
  uint32_t distance(uint8_t a, uint8_t b) const { return distance_[a * 256u + b]; }

  // Number of different palette indexes among `count` pixels, 0 included.
  static int count_colours(const uint8_t *pixels, int count);

  // Writes into out[count] the reduced cell of the `count` pixels (1 to
  // REDUCTION_MAX_PIXELS). A cell of at most DCC_CELL_COLOURS colours is
  // copied as it is, with no error.
  reduction_error reduce(const uint8_t *pixels, int count, uint8_t *out) const;

 private:
  palette8 palette_;
  std::vector<uint32_t> distance_;  // 256 x 256, row by row
  std::vector<uint8_t> candidates_;              // the first index of each colour, index 0 left out
};

#endif
