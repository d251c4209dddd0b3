// One conversion of a DCC file, the whole of a kovrast run once the graphics
// library is started: the file loaded, every direction decoded with each
// frame written as its PCX image into the working directory
// (dcc_image_files.h), the structure report printed on standard output, the
// record released. The kovrast command runs it once; kovrast-batch runs it in
// a child process per file, so that a batch's folder is what kovrast makes,
// by construction.
#ifndef KOVRAST_DECODE_DCC_CONVERSION_H
#define KOVRAST_DECODE_DCC_CONVERSION_H

#include "dcc_record.h"

// Where a conversion stands once its report (or its loading failure) is
// printed, and before its record is released.
struct dcc_conversion_end {
  const dcc_file_rec *record;  // null when the file did not load
  bool decoded;                // every direction decoded
  int status;                  // what the run ends with: 0, or 1 after a failure or an error text
};

// What a caller sees of a conversion, each where set, with its `context`:
// the record once the file is loaded, before it is decoded; and the end.
struct dcc_conversion_hooks {
  void (*loaded)(const dcc_file_rec *record, void *context);
  void (*ended)(const dcc_conversion_end &end, void *context);
  void *context;
};

// Converts the file at `path` and returns the run's status. Standard output
// gets a large buffer first and is left open, unflushed: the caller finishes
// it. `hooks`, where given, see the record before it is released.
int dcc_convert(const char *path, const dcc_conversion_hooks *hooks);

#endif
