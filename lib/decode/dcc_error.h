// Writers of the decoder's one error text, dcc_error (512 bytes, NUL included).
//
// The operation that detects a failure sets its message from the start of the
// buffer; each caller on the way out appends one context line. Both writers
// format with printf conventions and never write past the buffer: a chain that
// would outgrow it is cut at the last byte that fits, the NUL kept.
#ifndef KOVRAST_DCC_ERROR_H
#define KOVRAST_DCC_ERROR_H

#include "dcc_record.h"

void dcc_error_set(const char *format, ...) __attribute__((format(printf, 1, 2)));
void dcc_error_append(const char *format, ...) __attribute__((format(printf, 1, 2)));

#endif
