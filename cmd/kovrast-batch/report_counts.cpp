/*
 * Finds the direction and frame counts in the opening bytes of a report, without reading the rest.
 * read_report_counts loads those bytes and counts_in looks up each label in them through
 * value_after. The caller's counts change only when both values are found and in range.
 */
#include "report_counts.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "dcc_format.h"

namespace {

// The value of the line that starts with `label` (the line's text before its
// number), or false.
bool value_after(const std::string &head, const std::string &label, long long low, long long high, long long *value) {
  for (size_t at = 0; at < head.size();) {
    const size_t end = head.find('\n', at);
    // A number at the cut could be short of digits: 16 might read as 1.
    if (end == std::string::npos) return false;  // a line cut by the scan
    if (head.compare(at, label.size(), label) == 0) {
      const std::string digits = head.substr(at + label.size(), end - at - label.size());
      char *stop = nullptr;
      const long long v = std::strtoll(digits.c_str(), &stop, 10);
      // The number must fill the line, so "8x" fails. The first line with the label decides; no
      // later one is tried.
      if (digits.empty() || *stop != '\0' || v < low || v > high) return false;
      *value = v;
      return true;
    }
    at = end + 1;
  }
  return false;
}

}  // namespace

bool counts_in(const std::string &head, report_counts *counts) {
  long long directions = 0, frames = 0;
  if (!value_after(head, "directions     = ", 0, DCC_MAX_DIRECTIONS, &directions) ||
      !value_after(head, "frames_per_dir = ", 0, DCC_MAX_FRAMES, &frames))
    return false;
  counts->directions = static_cast<int>(directions);
  counts->frames_per_dir = frames;
  return true;
}

bool read_report_counts(const std::string &path, report_counts *counts) {
  std::unique_ptr<FILE, int (*)(FILE *)> in(fopen(path.c_str(), "rb"), fclose);
  if (!in) return false;
  std::string head(REPORT_HEADER_SCAN_BYTES, '\0');
  // A shorter file leaves just the bytes read, without zero padding.
  head.resize(fread(&head[0], 1, head.size(), in.get()));
  return counts_in(head, counts);
}
