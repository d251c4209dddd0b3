// What a batch tells while it runs and when it ends.
//
// While it runs: one line on standard error, redrawn in place, when standard
// error is a terminal and it is not silenced: files done of total, files per
// second, failures so far, time left. At the end: the summary, on standard
// output, which nothing else uses.
#ifndef KOVRAST_BATCH_PROGRESS_H
#define KOVRAST_BATCH_PROGRESS_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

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

// A name as `ls` shows one: unchanged unless it holds a control character
// (below 32, 127, or U+0080 to U+009F), which could split a line or reach
// the terminal as a command; such a name is quoted for a shell, its control
// characters as $'\n', $'\033' and the like: 'a'$'\n''b.dcc'.
std::string shown_name(const std::string &name);

// A text, an error line, with its control characters as \n, \033 and the like.
std::string shown_text(const std::string &text);

// "12.3 files/s, 0:42 left" and the like, for the progress line.
std::string progress_text(const batch_counts &counts);

struct failed_file {
  std::string shown;  // the input path, as it is
  std::string why;    // the first line of its error text
};

struct batch_summary {
  size_t total = 0, converted = 0;
  int64_t frames = 0, images = 0;  // of the converted files
  double seconds = 0;
  std::vector<failed_file> failed;
  std::vector<failed_file> skipped;  // entries of searched folders that are no file to convert
  size_t not_run = 0;              // files left when the batch stopped
  std::string stopped;             // why the batch stopped early; empty when it ran to the end
};

// The summary, as printed: a line of totals, then every failed file with
// why, then every skipped entry with why; names and texts as shown_name and
// shown_text show them.
std::string summary_text(const batch_summary &summary);

#endif
