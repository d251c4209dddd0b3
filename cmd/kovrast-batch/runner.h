// The conversion of a batch. Each file runs kovrast as a process of its own,
// in a process group of its own, whose working directory is the file's output
// folder (or the staging folder where earlier output is replaced, see
// output_folder.h), given act1.dat first; its standard output becomes
// report.txt, whole, and its standard error is kept for the summary. The
// exports then run in a process (and group) of their own. At most `jobs`
// files are under way at once. A file that kovrast fails on, crashes on, or
// hangs on past the time limit is a failed file, never a failed batch.
//
// A process group is ended with SIGTERM, then SIGKILL after KILL_GRACE: at
// the time limit, and when the batch is interrupted.
//
// A folder that cannot be made or written fails its file; when the file
// system is full or read-only, no further file starts, and the batch stops
// once those under way are done. SIGINT, SIGTERM or SIGHUP end every process
// under way and stop the batch at once; what the files cut short had written
// is removed, with the folders made for them.
#ifndef KOVRAST_BATCH_RUNNER_H
#define KOVRAST_BATCH_RUNNER_H

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "exports.h"
#include "image.h"
#include "inputs.h"
#include "progress.h"

// How long a process group has to end after SIGTERM before SIGKILL.
constexpr std::chrono::milliseconds KILL_GRACE{1000};

struct run_settings {
  std::string kovrast;                 // the absolute path of the kovrast to run
  std::string out_dir;
  int jobs = 1;
  int timeout_seconds = 0;             // per file, kovrast and exports together; 0: none
  bool force = false;                  // replace the output of earlier runs
  std::vector<uint8_t> palette_bytes;  // copied into every folder as act1.dat
  palette8 palette;                    // its colours, for the exports
  export_choice exports;
};

enum class file_state { not_run, converted, failed };

struct file_result {
  file_state state = file_state::not_run;
  std::string why;                     // a failed file: the first line of its error text
  int64_t frames = 0, images = 0;      // a converted file: frames of the file, images written
};

struct batch_run {
  std::vector<file_result> results;    // one per file, in order
  double seconds = 0;
  std::string stopped;                 // why no further file was started; empty when all were
  int interrupted_by = 0;              // the signal that ended the batch, 0 when none did
};

batch_run run_batch(const std::vector<batch_file> &files, const run_settings &settings, progress_line *progress);

#endif
