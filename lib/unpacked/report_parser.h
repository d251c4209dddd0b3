// The report that kovrast prints on standard output, read back: the file
// header, every direction's header and box, every frame's header fields, box
// and optional bytes.
//
// The report is kovrast's own output, so it is read strictly: every line must
// be exactly what kovrast prints for the values it carries (the same labels,
// blanks and number widths), the lines must come in kovrast's order, a frame
// field's line must be there exactly when its direction's width code is not 0,
// and the boxes must be the ones that the frame headers give. The report of a
// failed run (kovrast's "Fatal error" lines first, or an error text after
// "dcc_error[] :") is refused with its message.
#ifndef KOVRAST_PACK_REPORT_PARSER_H
#define KOVRAST_PACK_REPORT_PARSER_H

#include <cstdint>
#include <string>
#include <vector>

#include "dcc_encoder.h"

// Bytes of a report that are read; kovrast's report of 32 directions of 256
// frames takes a few MiB, optional bytes aside.
constexpr int64_t REPORT_MAX_BYTES = int64_t{256} << 20;

struct report_frame {
  int line = 0;  // of "frame %3i"
  uint32_t variable0 = 0, width = 0, height = 0;
  int32_t xoffset = 0, yoffset = 0;
  uint32_t optional_bytes = 0, coded_bytes = 0;
  int32_t bottom_up = 0;
  dcc_enc_box box;
  std::vector<uint8_t> optional;  // optional_bytes of them
};

struct report_direction {
  int line = 0;  // of "direction %2i"
  uint32_t outsize_coded = 0;
  int32_t compression_flag = 0;
  // variable0, width, height, xoffset, yoffset, optional_bytes, coded_bytes
  int width_codes[7] = {0, 0, 0, 0, 0, 0, 0};
  dcc_enc_box box;
  std::vector<report_frame> frames;
};

struct dcc_report {
  int file_signature = 0, version = 0;
  int32_t frames_per_dir = 0, tag = 0, final_dc6_size = 0;
  std::vector<report_direction> directions;
};

struct report_problem {
  int line = 0;      // 1 for the first line
  std::string what;  // ends without a line end
};

// Parses the whole text of a report. False with the line and what is wrong;
// a file header that announces more directions or frames than a file holds
// is refused at its line, before the rest is parsed.
bool parse_report(const std::string &text, dcc_report *report, report_problem *problem);

// Reads and parses the report at `path`, a regular file of at most
// REPORT_MAX_BYTES opened without blocking. False with a message
// "<path>: <what>" or "<path>:<line>: <what>".
bool read_report_file(const std::string &path, dcc_report *report, std::string *error);

#endif
