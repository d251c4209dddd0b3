// The facts of a converted file that its report.txt (kovrast's standard
// output) tells, read back from these lines of it:
//
//   "directions     = %i"                                     the file header
//   "frames_per_dir = %li"
//   "box                = (%li, %li)  --->  (%li, %li)  =  %li * %li"   the file box
//   "direction %2i"                                           each direction...
//   "   box                 = (%li, %li)  --->  (%li, %li)  =  %li * %li"   ...and its box
//
// up to the error section ("dcc_error[] :"), whose text is not looked into.
#ifndef KOVRAST_BATCH_REPORT_FACTS_H
#define KOVRAST_BATCH_REPORT_FACTS_H

#include <cstdint>
#include <string>
#include <vector>

struct report_box {
  int64_t xmin = 0, ymin = 0, xmax = 0, ymax = 0, width = 0, height = 0;
  bool has_pixels() const { return width > 0 && height > 0; }
};

struct report_facts {
  int directions = 0;
  int64_t frames_per_dir = 0;
  report_box box;                          // of the whole file
  std::vector<report_box> direction_boxes; // one per direction, in order
};

// Reads the report at `path`, opened without blocking and at most
// REPORT_MAX_BYTES of it (the cap of kovrast-pack's reader). False with a
// message naming it when it cannot be read, is larger, or lacks the header
// or a direction's box.
bool read_report_facts(const std::string &path, report_facts *facts, std::string *error);

#endif
