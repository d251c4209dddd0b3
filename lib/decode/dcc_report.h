// The output layer: the structure report (this file) and the frame images
// (dcc_frame_output.h). Both only read the decoder record; they stand on the
// base (record, error text, width table) and the graphics library, and know
// nothing of the decoder that fills the record.
#ifndef KOVRAST_DCC_REPORT_H
#define KOVRAST_DCC_REPORT_H

#include "dcc_record.h"

// Prints the structure report of a record, in any state of decoding, to
// standard output, ending with dcc_error. Reads the record only.
void dcc_print_report(const dcc_file_rec *record);

#endif
