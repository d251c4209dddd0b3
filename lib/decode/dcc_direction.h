#ifndef KOVRAST_DECODE_DCC_DIRECTION_H
#define KOVRAST_DECODE_DCC_DIRECTION_H

#include "dcc_record.h"

// Decodes direction d from its header to its written frame images, then checks
// that its pixel bitstreams were consumed as their sizes say. 0 when decoded
// (now or by an earlier call), 1 on failure.
int dcc_dir_bitstream(dcc_file_rec *record, int d);

#endif
