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

// The cutting of a side into pieces: dcc_geometry.h (dcc_frame_pieces, dcc_buffer_pieces).

// Whether frame f lies inside the box of its direction d (so every frame cell
// lies inside the direction bitmap); gives its offsets from the box's corner.
bool dcc_frame_inside_direction(const dcc_file_rec *record, int d, int f, int32_t *dx, int32_t *dy);

#endif
