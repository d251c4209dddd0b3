/*
 * Finds why a kovrast run failed by reading a block at each end of its report. A fatal line at the
 * very start wins; otherwise the text after the closing error marker is used. Anything that can't
 * be opened or isn't a regular file gives an empty text.
 */
#include "error_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dcc_report_lines.h"

namespace {

std::string line_at(const std::string &text, size_t at) {
  if (at >= text.size()) return "";
  size_t end = text.find('\n', at);
  return text.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// The lines from `at` up to a blank line or the end, without the last line end.
std::string lines_from(const std::string &text, size_t at) {
  if (at >= text.size()) return "";
  size_t end = text.find("\n\n", at);
  // With no blank line the text runs to the end, less one final line end.
  if (end == std::string::npos) end = text.back() == '\n' ? text.size() - 1 : text.size();
  return text.substr(at, end - at);
}

bool read_at(int fd, off_t at, size_t bytes, std::string *text) {
  text->assign(bytes, '\0');
  const ssize_t n = pread(fd, &(*text)[0], bytes, at);
  // A short read shrinks the text to the bytes received, and an empty file still counts as read.
  text->resize(n > 0 ? static_cast<size_t>(n) : 0);
  return n >= 0;
}

}  // namespace

std::string error_text_in(const std::string &head, const std::string &tail) {
  static const std::string fatal = DCC_FATAL_PREFIX;
  const std::string first = line_at(head, 0);
  if (first.compare(0, fatal.size(), fatal) == 0) {
    if (first.size() > 1 && first.compare(first.size() - 2, 2, " :") == 0) {
      // The + 1 steps over the line end: a first line of 30 characters has its chain at 31. If no
      // message follows, the fatal line itself is returned.
      const std::string why = lines_from(head, first.size() + 1);
      if (!line_at(why, 0).empty()) return why;
    }
    return first;
  }
  static const std::string error_text(dcc_line_literal(DCC_LINE_ERROR_TEXT));
  // The last marker is taken, because the error text closes the report.
  size_t at = tail.rfind(error_text);
  if (at == std::string::npos) return "";
  std::string why = tail.substr(at + error_text.size());
  while (!why.empty() && why.back() == '\n') why.pop_back();
  return why;
}

std::string kovrast_error_text(const std::string &path) {
  // O_NONBLOCK keeps the open from waiting on a pipe without a writer; the regular-file test then
  // turns it away.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return "";
  struct stat st;
  std::string head, tail;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && read_at(fd, 0, ERROR_TEXT_SCAN_BYTES, &head)) {
    // At 10000 bytes the tail starts at 5904; at 3000 it starts at 0, so head and tail hold the
    // same text.
    const off_t from = st.st_size > static_cast<off_t>(ERROR_TEXT_SCAN_BYTES)
                           ? st.st_size - static_cast<off_t>(ERROR_TEXT_SCAN_BYTES)
                           : 0;
    read_at(fd, from, static_cast<size_t>(st.st_size - from), &tail);
  }
  close(fd);
  return error_text_in(head, tail);
}

std::string kovrast_error_line(const std::string &path) { return line_at(kovrast_error_text(path), 0); }
