/*
 * Turns counts, names and error texts into the strings a batch shows, and draws the progress line.
 * The text functions only return strings; progress_line alone writes, to the stream it was given.
 * Names and error texts pass through shown_name and shown_text, which both find control characters
 * with control_at and spell them with escape_byte, so the summary keeps one line for each file.
 */
#include "progress.h"

#include <cmath>

namespace {
std::string format(const char *fmt, double a) {
  char text[64];
  snprintf(text, sizeof text, fmt, a);
  return text;
}

// 0:42, 12:05, 3:07:00
std::string clock_text(double seconds) {
  // Rounding comes before the split into units, so 59.7 seconds gives 1:00 and not 0:60.
  long s = std::lround(seconds), h = s / 3600, m = s / 60 % 60;
  char text[32];
  if (h > 0) snprintf(text, sizeof text, "%ld:%02ld:%02ld", h, m, s % 60);
  else snprintf(text, sizeof text, "%ld:%02ld", m, s % 60);
  return text;
}
}  // namespace

namespace {

// The length of the control character at `at`, 0 when there is none.
size_t control_at(const std::string &s, size_t at) {
  const unsigned char c = static_cast<unsigned char>(s[at]);
  if (c < 0x20 || c == 0x7f) return 1;
  if (c == 0xc2 && at + 1 < s.size()) {
    const unsigned char next = static_cast<unsigned char>(s[at + 1]);
    if (next >= 0x80 && next <= 0x9f) return 2;  // U+0080 to U+009F in UTF-8
  }
  return 0;
}

void escape_byte(unsigned char c, std::string *out) {
  static const char letters[] = "abtnvfr";  // \a (7) to \r (13)
  if (c >= 7 && c <= 13) {
    *out += '\\';
    *out += letters[c - 7];
    return;
  }
  char octal[8];
  // Three digits even for small values, so that a digit following in the name can't be read as
  // part of the escape.
  snprintf(octal, sizeof octal, "\\%03o", c);
  *out += octal;
}

}  // namespace

std::string shown_name(const std::string &name) {
  bool plain = true;
  for (size_t i = 0; i < name.size() && plain; ++i) plain = control_at(name, i) == 0;
  if (plain) return name;
  std::string out = control_at(name, 0) > 0 ? "''" : "";  // as ls begins such a name
  // Runs of control and ordinary characters alternate, each in its own quotes. A newline followed
  // by b comes out as ''$'\n''b'. Each pass takes at least one byte, so the loop ends.
  for (size_t i = 0; i < name.size();) {
    if (control_at(name, i) > 0) {
      out += "$'";
      for (size_t n; i < name.size() && (n = control_at(name, i)) > 0; i += n)
        for (size_t k = 0; k < n; ++k) escape_byte(static_cast<unsigned char>(name[i + k]), &out);
      out += "'";
    } else {
      out += "'";
      for (; i < name.size() && control_at(name, i) == 0; ++i) {
        if (name[i] == '\'') out += "'\\''";  // ends the quote, a quoted quote, opens another
        else out += name[i];
      }
      out += "'";
    }
  }
  return out;
}

std::string shown_text(const std::string &text) {
  std::string out;
  for (size_t i = 0, n; i < text.size(); i += n ? n : 1) {
    n = control_at(text, i);
    if (n == 0) out += text[i];
    for (size_t k = 0; k < n; ++k) escape_byte(static_cast<unsigned char>(text[i + k]), &out);
  }
  return out;
}

std::string progress_text(const batch_counts &c) {
  std::string text = std::to_string(c.done) + "/" + std::to_string(c.total) + " files";
  const double rate = c.seconds > 0 ? c.done / c.seconds : 0;
  text += c.done > 0 ? ", " + format("%.1f", rate) + " files/s" : ", - files/s";
  text += ", " + std::to_string(c.failed) + " failed";
  // With 30 of 120 files done in 15 seconds the rate is 2, and the 90 left give 0:45. The
  // subtraction is unsigned, so done must not exceed total.
  text += c.done > 0 && rate > 0 ? ", " + clock_text((c.total - c.done) / rate) + " left" : ", -:-- left";
  return text;
}

void progress_line::update(const batch_counts &counts, bool now) {
  if (!enabled_) return;
  // The first call draws because drawn_at_ starts below zero. Counts that come too soon are
  // dropped, not kept for later, so final ones need `now`.
  if (!now && drawn_at_ >= 0 && counts.seconds - drawn_at_ < REDRAW_SECONDS) return;
  drawn_at_ = counts.seconds;
  // Back to the start of the line, the text, then erase what a longer line left.
  fprintf(out_, "\rkovrast-batch: %s\033[K", progress_text(counts).c_str());
  fflush(out_);
  shown_ = true;
}

void progress_line::clear() {
  // drawn_at_ stays as it was, so an update soon after a clear may still be held back. The
  // destructor comes here too: the stream must outlive the object.
  if (!shown_) return;
  fputs("\r\033[K", out_);
  fflush(out_);
  shown_ = false;
}

std::string summary_text(const batch_summary &s) {
  std::string text = std::to_string(s.converted) + " of " + std::to_string(s.total) + " files converted, " +
                     std::to_string(s.frames) + " frames, " + std::to_string(s.images) + " images written, " +
                     format("%.2f s", s.seconds);
  if (s.seconds > 0) text += " (" + format("%.1f", s.converted / s.seconds) + " files/s)";
  text += "\n";
  if (!s.failed.empty()) {
    text += std::to_string(s.failed.size()) + (s.failed.size() == 1 ? " file failed:\n" : " files failed:\n");
    for (const failed_file &f : s.failed) text += "  " + shown_name(f.shown) + ": " + shown_text(f.why) + "\n";
  }
  if (!s.skipped.empty()) {
    text += std::to_string(s.skipped.size()) + (s.skipped.size() == 1 ? " file skipped:\n" : " files skipped:\n");
    for (const failed_file &f : s.skipped) text += "  " + shown_name(f.shown) + ": " + shown_text(f.why) + "\n";
  }
  if (!s.stopped.empty())
    text += "stopped: " + shown_text(s.stopped) + "; " + std::to_string(s.not_run) +
            (s.not_run == 1 ? " file" : " files") + " not converted\n";
  return text;
}
