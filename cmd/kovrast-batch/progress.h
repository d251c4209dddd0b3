// What a batch tells while it runs: one line on standard error, redrawn in
// place, when standard error is a terminal and it is not silenced: files done
// of total, files per second, failures so far, time left.
#ifndef KOVRAST_BATCH_PROGRESS_H
#define KOVRAST_BATCH_PROGRESS_H

#include <cstdio>
#include <string>

struct batch_counts {
  size_t total = 0, done = 0, failed = 0;
  double seconds = 0;  // since the batch started
};

class progress_line {
 public:
  // Shown on `terminal` when `enabled`; nothing at all otherwise.
  progress_line(FILE *terminal, bool enabled) : out_(terminal), enabled_(enabled) {}
  ~progress_line() { clear(); }
  progress_line(const progress_line &) = delete;
  progress_line &operator=(const progress_line &) = delete;

  // Redraws the line, at most every REDRAW_SECONDS unless `now`.
  void update(const batch_counts &counts, bool now = false);
  // Erases the line, so that what follows starts on a clean line.
  void clear();

  static constexpr double REDRAW_SECONDS = 0.1;

 private:
  FILE *out_;
  bool enabled_;
  bool shown_ = false;
  double drawn_at_ = -1;
};

// "12.3 files/s, 0:42 left" and the like, for the progress line.
std::string progress_text(const batch_counts &counts);

#endif
