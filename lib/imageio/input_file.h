// Files read as input. Each is opened without blocking, so that a FIFO or a
// device without a writer cannot hang the command, and taken only when it is
// a regular file (a symbolic link to one is followed). Its size is checked
// against the caller's cap before anything is allocated for it.
#ifndef KOVRAST_IMAGEIO_INPUT_FILE_H
#define KOVRAST_IMAGEIO_INPUT_FILE_H

#include <cstdint>
#include <string>
#include <vector>

#include "pack_error.h"

enum class input_status {
  ok,
  not_opened,  // it does not exist or cannot be opened; the reason is the system's
  refused,     // not a regular file, or larger than the cap
  failed,      // opened, but a read failed or found the file shorter than its size
};

// Reads the whole file at `path`, at most `max_bytes` of it. On anything but
// input_status::ok, *reason says why, without the path: the system's text
// ("No such file or directory"), "a FIFO, not a regular file", "larger than
// N bytes".
input_status read_input_file(const std::string &path, int64_t max_bytes, std::vector<uint8_t> *bytes,
                             std::string *reason);
input_status read_input_file(const std::string &path, int64_t max_bytes, std::string *text, std::string *reason);

// Reads the first `max_bytes` bytes of the file at `path` (all of a shorter
// one); a longer file is not refused.
input_status read_input_head(const std::string &path, int64_t max_bytes, std::vector<uint8_t> *bytes,
                             std::string *reason);

// How a reader words a read that did not succeed: for each status, the text
// that comes before the reason ("<path>: can't open the image: ").
struct input_refusal_texts {
  std::string not_opened, refused, failed;
};

// The loader error of `status` (not input_status::ok): its text, then `reason`.
pack_error input_refusal(input_status status, const input_refusal_texts &texts, const std::string &reason);

// What a file of this st_mode is, for messages: "a FIFO", "a directory", ...
std::string file_kind(unsigned mode);

#endif
