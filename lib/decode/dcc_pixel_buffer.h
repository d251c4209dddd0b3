#ifndef KOVRAST_DECODE_DCC_PIXEL_BUFFER_H
#define KOVRAST_DECODE_DCC_PIXEL_BUFFER_H

#include "dcc_record.h"

// First decoding stage of direction d: builds the grids and the direction
// bitmap, then appends one pixel-buffer entry per frame cell that changes.
// 0 or 1.
int dcc_fill_pixel_buffer(dcc_file_rec *record, int d);

#endif
