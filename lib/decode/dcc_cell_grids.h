#ifndef KOVRAST_DCC_CELL_GRIDS_H
#define KOVRAST_DCC_CELL_GRIDS_H

#include "dcc_record.h"

// Buffer grid of direction d: its box cut into 4 x 4 tiles. 0 or 1.
int dcc_prepare_buffer_cells(dcc_file_rec *record, int d);

// Grid of frame f of direction d, each cell placed in the direction bitmap.
// The grid is a part of the direction's frame_cells, which the first grid
// built in the direction allocates with room for one grid per frame box; a
// frame whose box has the place and size of one whose grid was built takes
// that grid. 0 or 1.
int dcc_prepare_frame_cells(dcc_file_rec *record, int d, int f);

// Cells of the grids of all frames of direction d that lie inside its box
// (a frame that does not gets no grid), counted for each frame: what the
// memory budget holds them at, at most.
int64_t dcc_direction_frame_cells(const dcc_file_rec *record, int d);

// How one side of a box is cut: `count` pieces, the first `first` pixels,
// the last `last`, every one between them 4 (one piece: first == last).
struct dcc_pieces {
  int32_t count, first, last;
  int32_t size_of(int32_t i) const { return i == 0 ? first : i == count - 1 ? last : 4; }
};

// Frame-grid pieces of a span of `size` pixels (>= 0) that starts `offset`
// pixels (>= 0) from the direction box's edge.
dcc_pieces dcc_frame_pieces(int32_t offset, int32_t size);

// Buffer-grid pieces of a direction side of `size` pixels.
dcc_pieces dcc_buffer_pieces(int32_t size);

// Whether frame f lies inside the box of its direction d (so every frame cell
// lies inside the direction bitmap); gives its offsets from the box's corner.
bool dcc_frame_inside_direction(const dcc_file_rec *record, int d, int f, int32_t *dx, int32_t *dy);

#endif
