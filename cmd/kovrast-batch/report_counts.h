// The numbers of directions and frames that a report gives on the lines of
// its file header ("directions     = 8", "frames_per_dir = 16"), near its
// start: what the summary counts for a converted file.
#ifndef KOVRAST_BATCH_REPORT_COUNTS_H
#define KOVRAST_BATCH_REPORT_COUNTS_H

#include <cstdint>
#include <string>

struct report_counts {
  int directions = 0;
  int64_t frames_per_dir = 0;
  int64_t frames() const { return directions * frames_per_dir; }
};

constexpr size_t REPORT_HEADER_SCAN_BYTES = 1024;  // the file header's lines lie well within

// From the start of a report; false when those lines are not there.
bool counts_in(const std::string &head, report_counts *counts);

// The same from the report file at `path`.
bool read_report_counts(const std::string &path, report_counts *counts);

#endif
