#ifndef KOVRAST_DCC_REPORT_H
#define KOVRAST_DCC_REPORT_H

#include "dcc_record.h"

// Prints the structure report of a record, in any state of decoding, to
// standard output, ending with dcc_error. Reads the record only.
void dcc_print_report(const dcc_file_rec *record);

#endif
