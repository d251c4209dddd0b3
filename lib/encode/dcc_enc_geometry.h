// Where the decoder puts a direction's pixels: the frame boxes and their union,
// the buffer grid of 4 x 4 tiles anchored at the direction box's top-left
// corner, and the pieces into which a frame is cut on that grid.
#ifndef KOVRAST_DCC_ENC_GEOMETRY_H
#define KOVRAST_DCC_ENC_GEOMETRY_H

#include <cstdint>
#include <vector>

#include "dcc_encoder.h"

// The union of the frame boxes; false when its width or height would not fit
// a signed 32-bit number. A direction without frames keeps the decoder's
// starting bounds, which give a 2 x 2 box.
bool dcc_enc_direction_box(const std::vector<dcc_enc_box> &frames, dcc_enc_box *box);

// Number of buffer-grid columns (or rows) of a direction box `length` pixels
// wide (or high): ceil(length / 4), and 1 for a length of 0.
int32_t dcc_enc_buffer_cells(int32_t length);

// Widths (or heights) of the frame-grid pieces of a frame span `length` pixels
// long that starts `offset` pixels past the direction box's edge. The span is
// cut at every grid line; a last piece of 1 pixel is joined to the piece on
// its left, so pieces are 1 to 5 pixels. A span of 0 is one piece of 0.
std::vector<int32_t> dcc_enc_cut_span(int32_t offset, int32_t length);

// The number of those pieces, without making them (for spans of any length).
int32_t dcc_enc_cut_count(int32_t offset, int32_t length);

#endif
