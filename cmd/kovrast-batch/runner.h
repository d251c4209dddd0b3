// The conversion of a batch: each file through its pipeline (file_pipeline.h),
// at most `jobs` files under way at once, their processes in one pool
// (process_pool.h).
//
// A folder that cannot be made or written fails its file; when the file
// system is full or read-only, no further file starts, and the batch stops
// once those under way are done. SIGINT, SIGTERM or SIGHUP end every process
// under way and stop the batch at once; what the files cut short had written
// is removed, with the folders made for them.
#ifndef KOVRAST_BATCH_RUNNER_H
#define KOVRAST_BATCH_RUNNER_H

#include <string>
#include <vector>

#include "inputs.h"
#include "progress.h"
#include "run_settings.h"

struct batch_run {
  std::vector<file_result> results;    // one per file, in order
  double seconds = 0;
  std::string stopped;                 // why no further file was started; empty when all were
  int interrupted_by = 0;              // the signal that ended the batch, 0 when none did
};

batch_run run_batch(const std::vector<batch_file> &files, const run_settings &settings, progress_line *progress);

#endif
