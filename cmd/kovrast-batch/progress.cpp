/*
 * Turns a batch's counts into a status line and draws it over the last one. update() leaves out
 * redraws that come too soon, and clear() writes only when a line is shown.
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
  // 3661 s: h = 1, m = 61 % 60 = 1, giving 1:01:01.
  long s = std::lround(seconds), h = s / 3600, m = s / 60 % 60;
  char text[32];
  if (h > 0) snprintf(text, sizeof text, "%ld:%02ld:%02ld", h, m, s % 60);
  else snprintf(text, sizeof text, "%ld:%02ld", m, s % 60);
  return text;
}
}  // namespace

std::string progress_text(const batch_counts &c) {
  std::string text = std::to_string(c.done) + "/" + std::to_string(c.total) + " files";
  // The mean since the start: 30 files in 12 s are 2.5 files/s, so 50 more take 20 s.
  const double rate = c.seconds > 0 ? c.done / c.seconds : 0;
  text += c.done > 0 ? ", " + format("%.1f", rate) + " files/s" : ", - files/s";
  text += ", " + std::to_string(c.failed) + " failed";
  text += c.done > 0 && rate > 0 ? ", " + clock_text((c.total - c.done) / rate) + " left" : ", -:-- left";
  return text;
}

void progress_line::update(const batch_counts &counts, bool now) {
  if (!enabled_) return;
  // drawn_at_ is negative until the first draw, so that one is not held back.
  if (!now && drawn_at_ >= 0 && counts.seconds - drawn_at_ < REDRAW_SECONDS) return;
  drawn_at_ = counts.seconds;
  // Back to the start of the line, the text, then erase what a longer line left.
  fprintf(out_, "\rkovrast-batch: %s\033[K", progress_text(counts).c_str());
  fflush(out_);
  shown_ = true;
}

void progress_line::clear() {
  if (!shown_) return;
  fputs("\r\033[K", out_);
  fflush(out_);
  shown_ = false;
}
