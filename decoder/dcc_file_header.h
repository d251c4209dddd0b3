#ifndef KOVRAST_DCC_FILE_HEADER_H
#define KOVRAST_DCC_FILE_HEADER_H

#include <cstdint>

#include "dcc_record.h"

// Decodes the file header and the direction offsets, once per record.
int dcc_read_file_header(dcc_file_rec *record);

// The decoder entry: decodes every direction whose bit is set in
// direction_mask, in increasing order, then the overall box. 0 or 1.
int dcc_decode_directions(dcc_file_rec *record, uint32_t direction_mask);

#endif
