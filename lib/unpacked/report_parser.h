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
// "dcc_error[] :") is refused with its message by parse_report; the outcome
// readers below read it for what it tells of the run.
#ifndef KOVRAST_UNPACKED_REPORT_PARSER_H
#define KOVRAST_UNPACKED_REPORT_PARSER_H

#include <cstdint>
#include <string>
#include <vector>

#include "dcc_geometry.h"
#include "dcc_pack.h"
#include "pack_error.h"

// Bytes of a report that are read; kovrast's report of 32 directions of 256
// frames takes a few MiB, optional bytes aside.
constexpr int64_t REPORT_MAX_BYTES = int64_t{256} << 20;

// Where a direction and its frames are told in the report (1 for the first
// line): the lines "direction %2i" and "frame %3i".
struct report_lines {
  int direction = 0;
  std::vector<int> frames;
};

struct dcc_report {
  // Every header fact the report tells and the frames' optional bytes, as
  // packing takes them (no images).
  pack_file_input facts;
  std::vector<report_lines> lines;  // one a direction
  dcc_box_rec file_box = {};                // as the report prints it
  std::vector<dcc_box_rec> direction_boxes;  // one a direction: the unions of its frames' boxes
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
// REPORT_MAX_BYTES opened without blocking. False with a loader error whose
// text is "<path>: <what>" or "<path>:<line>: <what>".
bool read_report_file(const std::string &path, dcc_report *report, pack_error *error);

// What a report tells of its run, whichever way the run ended. kovrast prints,
// after a file it could not load, "Fatal error while loading FILE :" and the
// error text alone; after one it could not decode, "Fatal error while decoding
// FILE :", the error text, a line end, then the report of what was decoded,
// which ends with the error text once more; after another fatal error its one
// line; else the report, whose error section holds the error text (empty when
// the run went well). FILE is the path kovrast was given, which may itself
// hold line ends and " :".
struct report_outcome {
  // The run's error text without its last line ends: the first line is the
  // message that stopped the run. A fatal error without messages is told by
  // its own line. Empty when the report tells none (or is not kovrast's).
  std::string error_text;
  bool header = false;     // the file header's lines were read: report.facts.facts and file_box hold them
  // Every line was read and is kovrast's: report holds every fact. Seldom so
  // after a decoding failure, whose undecoded frames have no boxes of theirs.
  bool whole = false;
  dcc_report report;
  report_problem problem;  // where not whole: the line that stopped the reading
};

// Reads a report's text. `input`: the FILE of the run where it is known, else
// empty (the first line then ends FILE).
void parse_report_outcome(const std::string &text, const std::string &input, report_outcome *outcome);

// The same from the report at `path`, a regular file of at most
// REPORT_MAX_BYTES opened without blocking. False with a loader error
// ("<path>: <what>") when it cannot be read; *outcome then tells nothing.
bool read_report_outcome(const std::string &path, const std::string &input, report_outcome *outcome,
                         pack_error *error);

#endif
