/*
 * Finds the line that explains a failed run from two windows of its report, the start and the end.
 * The end is searched only when the first line has no fatal prefix.
 */
#include "error_text.h"

#include <cstdio>
#include <memory>

#include "dcc_report_lines.h"

namespace {
std::string line_at(const std::string &text, size_t at) {
  if (at >= text.size()) return "";
  size_t end = text.find('\n', at);
  return text.substr(at, end == std::string::npos ? std::string::npos : end - at);
}
}  // namespace

std::string error_line_in(const std::string &head, const std::string &tail) {
  static const std::string fatal = DCC_FATAL_PREFIX;
  const std::string first = line_at(head, 0);
  if (first.compare(0, fatal.size(), fatal) == 0) {
    // The reason starts just past the newline, at first.size() + 1; when nothing is there, the
    // first line itself is returned.
    if (first.size() > 1 && first.compare(first.size() - 2, 2, " :") == 0) {
      const std::string why = line_at(head, first.size() + 1);
      if (!why.empty()) return why;
    }
    return first;
  }
  static const std::string error_text(dcc_line_literal(DCC_LINE_ERROR_TEXT));
  // The last match counts, so an earlier occurrence in the tail is passed over.
  size_t at = tail.rfind(error_text);
  if (at != std::string::npos) return line_at(tail, at + error_text.size());
  return "";
}

std::string kovrast_error_line(const std::string &path) {
  std::unique_ptr<FILE, int (*)(FILE *)> in(fopen(path.c_str(), "rb"), fclose);
  if (!in) return "";
  std::string head(ERROR_TEXT_SCAN_BYTES, '\0'), tail;
  head.resize(fread(&head[0], 1, head.size(), in.get()));
  if (fseek(in.get(), 0, SEEK_END) == 0) {
    long size = ftell(in.get());
    // A report of 5000 bytes is read from 904, one of 3000 from 0, where both windows hold the
    // same bytes.
    long from = size > static_cast<long>(ERROR_TEXT_SCAN_BYTES) ? size - static_cast<long>(ERROR_TEXT_SCAN_BYTES) : 0;
    if (size >= 0 && fseek(in.get(), from, SEEK_SET) == 0) {
      tail.assign(static_cast<size_t>(size - from), '\0');
      tail.resize(fread(&tail[0], 1, tail.size(), in.get()));
    }
  }
  return error_line_in(head, tail);
}
