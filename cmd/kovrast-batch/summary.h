// The summary of a batch, built once from its results and printed on
// standard output (which nothing else uses) as text or, with --json, as one
// JSON object for scripts.
//
// The text: a line of totals, then every failed file with why, then every
// skipped entry with why, then why the batch stopped early; names and texts
// as shown_names.h shows them.
//
// The JSON:
//   {"files": [{"input", "output" (its folder, OUTDIR/...), "status"
//     ("converted", "failed" or "not run"), "message" (why it failed, the
//     first line of its error text; "" otherwise), "directions" (from the
//     file's header; null when it cannot be read), "frames", "images"}, ...],
//    "totals": {"files", "converted", "failed", "not_run", "frames", "images"},
//    "seconds", "stopped" (why no further file was started; null when all were),
//    "skipped": [{"input", "why"}, ...] (what searched folders held under a
//    DCC name that is no file)}
//
// frames and images are those of converted files, 0 for the others.
#ifndef KOVRAST_BATCH_SUMMARY_H
#define KOVRAST_BATCH_SUMMARY_H

#include <cstdint>
#include <string>
#include <vector>

#include "inputs.h"
#include "runner.h"

struct summary_file {
  std::string input;       // as batch_file::shown
  std::string output;      // OUTDIR/folder
  file_state state = file_state::not_run;
  std::string why;         // a failed file: the first line of its error text
  int directions = -1;     // from the file's header; -1 when unknown or not read
  int64_t frames = 0, images = 0;  // a converted file's
};

struct batch_summary {
  std::vector<summary_file> files;   // in the order of the batch
  std::vector<skipped_entry> skipped;
  size_t converted = 0, failed = 0, not_run = 0;
  int64_t frames = 0, images = 0;    // of the converted files
  double seconds = 0;
  std::string stopped;               // why the batch stopped early; empty when it ran to the end
};

// The summary of `run` over `files`. With `header_directions`, each file's
// directions as its header announces them (the JSON tells them).
batch_summary summarize(const std::vector<batch_file> &files, const batch_run &run, const std::string &out_dir,
                        const std::vector<skipped_entry> &skipped, bool header_directions);

std::string summary_text(const batch_summary &summary);
std::string summary_json(const batch_summary &summary);

#endif
