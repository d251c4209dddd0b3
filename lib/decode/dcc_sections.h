#ifndef KOVRAST_DECODE_DCC_SECTIONS_H
#define KOVRAST_DECODE_DCC_SECTIONS_H

#include "dcc_bitstream.h"
#include "dcc_record.h"

// The sections behind the frame headers, read at the direction cursor in this
// order. Each returns 0, or 1 with the text in dcc_error.
int dcc_optional_datas(dcc_file_rec *record, dcc_bitstream_rec *bs, int d);
int dcc_read_bitstream_sizes(dcc_file_rec *record, dcc_bitstream_rec *bs, int d);
int dcc_read_pixel_values(dcc_file_rec *record, dcc_bitstream_rec *bs, int d);
// Refuses stream sizes that reach past the end of the direction.
int dcc_check_bitstream_sizes(dcc_file_rec *record, const dcc_bitstream_rec *bs, int d);
// Sets up the five stream cursors from the direction cursor's position.
void dcc_split_bitstreams(dcc_file_rec *record, const dcc_bitstream_rec *bs, int d);

#endif
