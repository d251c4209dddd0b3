#ifndef KOVRAST_DECODE_DCC_CELL_GRIDS_H
#define KOVRAST_DECODE_DCC_CELL_GRIDS_H

#include "dcc_record.h"

// Buffer grid of direction d: its box cut into 4 x 4 tiles. 0 or 1.
int dcc_prepare_buffer_cells(dcc_file_rec *record, int d);

// Grid of frame f of direction d, each cell placed in the direction bitmap.
// The grid is a part of the direction's frame_cells, which the first grid
// built in the direction allocates with room for one grid per frame box; a
// frame whose box has the place and size of one whose grid was built takes
// that grid. 0 or 1.
int dcc_prepare_frame_cells(dcc_file_rec *record, int d, int f);

#endif
