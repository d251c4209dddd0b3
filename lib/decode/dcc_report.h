// The structure report of a decoder record: the file header, every direction
// that the header announces with its frames, then an error text, each line as
// dcc_report_lines.h gives it. It only reads the record, in any state of
// decoding.
#ifndef KOVRAST_DECODE_DCC_REPORT_H
#define KOVRAST_DECODE_DCC_REPORT_H

#include <cstdio>
#include <string>

#include "dcc_record.h"

// The report of a record to standard output, ending with dcc_error.
void dcc_print_report(const dcc_file_rec *record);

// The report ending with `error_text` (at most DCC_ERROR_SIZE bytes are
// looked at), into a stream: 0, or 1 when a write to it failed.
int dcc_write_report(const dcc_file_rec *record, const char *error_text, FILE *file);

// The same appended to *text.
void dcc_report_into(const dcc_file_rec *record, const char *error_text, std::string *text);

#endif
