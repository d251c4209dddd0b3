// The file header: the counts, the reported fields and the direction offsets
// at the start of a file, read once per record.
#ifndef KOVRAST_DECODE_DCC_FILE_HEADER_H
#define KOVRAST_DECODE_DCC_FILE_HEADER_H

#include "dcc_record.h"

// Decodes the file header and the direction offsets, once per record.
int dcc_read_file_header(dcc_file_rec *record);

#endif
