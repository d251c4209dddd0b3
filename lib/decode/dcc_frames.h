#ifndef KOVRAST_DECODE_DCC_FRAMES_H
#define KOVRAST_DECODE_DCC_FRAMES_H

#include "dcc_record.h"

// Second decoding stage of direction d: replays the frames over the direction
// bitmap and hands each finished frame to dcc_save_frame. 0 or 1.
int dcc_make_frames(dcc_file_rec *record, int d);

#endif
