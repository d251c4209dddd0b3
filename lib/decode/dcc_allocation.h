// Where the record's long-lived blocks and bitmaps come from: the frame grids
// of a direction and the kept copies of its frames. Both are written once,
// whole, and kept until the record is released, so each direction takes them
// in one block made present at once rather than one allocation per frame
// whose fresh pages then fault in one by one.
#ifndef KOVRAST_DECODE_DCC_ALLOCATION_H
#define KOVRAST_DECODE_DCC_ALLOCATION_H

#include <cstdint>

#include "dcc_record.h"

// A block of `count` (> 0) cells, of unset content, for the frame grids of a
// direction; null when it can't be had. Freed by dcc_free_cell_block with the
// same count.
dcc_cell_rec *dcc_new_cell_block(int64_t count);
void dcc_free_cell_block(dcc_cell_rec *block, int64_t count);

// A bitmap of w x h pixels, of unset content, for the kept copy of a frame
// of direction d; null when it can't be had. The first call of a direction
// makes room for the copies of all its frames_per_dir frames at once, in
// `frame_copies`, with its pages made present, and each copy of that size is
// a sub-bitmap of it; a copy of another size, or one asked for when all are
// taken, is a bitmap of its own. Destroyed with destroy_bitmap, and always
// before the direction's frame_copies.
BITMAP *dcc_new_frame_copy(dcc_file_rec *record, int d, int w, int h);

#endif
