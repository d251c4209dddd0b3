// Writers of the decoder's one error text, dcc_error (512 bytes, NUL included).
//
// The operation that detects a failure sets its message from the start of the
// buffer; each caller on the way out appends one context line. Both writers
// format with printf conventions and never write past the buffer: a chain that
// would outgrow it is cut at the last byte that fits, the NUL kept.
#ifndef KOVRAST_DECODE_DCC_ERROR_H
#define KOVRAST_DECODE_DCC_ERROR_H

constexpr int DCC_ERROR_SIZE = 512;  // bytes of error text, NUL included

// The one error text of the decoder.
extern char dcc_error[DCC_ERROR_SIZE];

// What kind of failure the error text tells of, for callers that act on it
// rather than print it; kept in the record (dcc_file_rec::failure) by the
// operation that detects the failure, beside its text.
enum dcc_failure_kind {
  DCC_FAILURE_NONE = 0,
  DCC_FAILURE_DECODING,  // the file's data: damaged, cut short, or beyond what can be decoded
  DCC_FAILURE_MEMORY_CAP,  // a direction would pass the record's memory cap
  DCC_FAILURE_MEMORY,    // memory or a bitmap could not be had
};

void dcc_error_set(const char *format, ...) __attribute__((format(printf, 1, 2)));
void dcc_error_append(const char *format, ...) __attribute__((format(printf, 1, 2)));

#endif
