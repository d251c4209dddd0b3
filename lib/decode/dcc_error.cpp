#include "dcc_error.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

char dcc_error[DCC_ERROR_SIZE];

static void dcc_error_format_at(size_t start, const char *format, va_list args) {
  // vsnprintf writes at most the room given, NUL included, and cuts the rest.
  vsnprintf(dcc_error + start, sizeof dcc_error - start, format, args);
}

void dcc_error_set(const char *format, ...) {
  va_list args;
  va_start(args, format);
  dcc_error_format_at(0, format, args);
  va_end(args);
}

void dcc_error_append(const char *format, ...) {
  size_t used = strnlen(dcc_error, sizeof dcc_error - 1);
  va_list args;
  va_start(args, format);
  dcc_error_format_at(used, format, args);
  va_end(args);
}
