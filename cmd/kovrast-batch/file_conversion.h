// One file converted in the child process that the batch forks for it, which
// runs the kovrast command's own conversion (dcc_conversion.h) with the
// graphics library the batch started, and then makes the exports from the
// frames and header facts the decoder holds, before the record is released.
//
// The child tells the batch how it went through a pipe, as records of two
// lines each: "KIND N1 N2 N3" and the reason (empty when there is none):
//
//   h DIRECTIONS 0 0         the file loaded; what its header announces (-1:
//                            too short, or more than can be decoded)
//   c FRAMES IMAGES 0        converted; its report written
//   f 0 0 0                  the conversion failed; its report written
//   o 0 0 0                  the report could not be written
//   x WRITTEN 0 0            after "c": the exports, all written
//   e WRITTEN 0 0            after "c": an export failed
#ifndef KOVRAST_BATCH_FILE_CONVERSION_H
#define KOVRAST_BATCH_FILE_CONVERSION_H

#include <cstdint>
#include <string>

#include "exports.h"
#include "image.h"

// The directions that a DCC file's header announces, from the file's first
// `size` bytes: -1 when they are fewer than the header or it announces more
// than can be decoded.
int announced_directions(const uint8_t *bytes, int64_t size);

// Starts the graphics library in the batch process, once, before the first
// child is forked, as the kovrast command starts it. False with a message
// when it cannot be started.
bool start_graphics_library(std::string *error);

// What a child is given. Its standard streams and working directory are set
// from these descriptors.
struct child_conversion {
  std::string source;       // the DCC file, as the kovrast command takes it
  std::string folder;       // its output folder, as the batch names it (from the batch's working directory)
  int folder_fd = -1;       // the same, open: the conversion's working directory
  int report_fd = -1;       // report.txt's temporary: its standard output
  int error_fd = -1;        // its standard error; /dev/null when -1
  int result_fd = -1;       // the pipe's end it tells the batch on
  const palette8 *palette = nullptr;
  const export_choice *exports = nullptr;
};

// The child's body: its exit status, the conversion's.
int convert_in_child(const child_conversion &c);

// What the batch reads from the pipe once the child has ended.
struct child_record {
  char kind = 0;  // 0: none came
  int64_t n1 = 0, n2 = 0, n3 = 0;
  std::string why;
};
struct child_told {
  int directions = -1;  // from "h"
  child_record conversion, exports;
};
child_told parse_child_text(const std::string &text);

#endif
