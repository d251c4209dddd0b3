// The conversion of a batch. Each file runs kovrast as a process of its own,
// whose working directory is the file's output folder (given act1.dat first)
// and whose standard output becomes report.txt, whole; the exports then run
// in a process of their own. At most `jobs` files are under way at once. A
// file that kovrast fails on, crashes on, or hangs on past the time limit
// (which ends its processes) is a failed file, never a failed batch.
//
// A folder that cannot be made or written fails its file; when the file
// system is full or read-only, no further file starts, and the batch stops
// once those under way are done. SIGINT, SIGTERM or SIGHUP end every process
// under way and stop the batch at once; the reports of the files cut short
// are not written.
#ifndef KOVRAST_BATCH_RUNNER_H
#define KOVRAST_BATCH_RUNNER_H

#include <cstdint>
#include <string>
#include <vector>

#include "exports.h"
#include "image.h"
#include "inputs.h"
#include "progress.h"

struct run_settings {
  std::string kovrast;                 // the absolute path of the kovrast to run
  std::string out_dir;
  int jobs = 1;
  int timeout_seconds = 0;             // per file, kovrast and exports together; 0: none
  bool force = false;                  // remove the files that a folder holds first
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
