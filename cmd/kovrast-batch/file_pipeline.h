// The steps of one file's conversion in a batch, each process started in the
// batch's process pool:
//
//   1. its output folder (or the staging folder where earlier output is
//      replaced, see output_folder.h), given act1.dat first;
//   2. the conversion there, its standard output becoming report.txt, whole,
//      its standard error kept for the summary: in a child forked from the
//      batch that runs kovrast's own conversion and then the exports from
//      the frames it holds (file_conversion.h); or, where a kovrast program
//      is given, that program run, and
//   3. the exports, where any were asked for, in a process of their own that
//      reads its images back, with the figures and boxes of the report that
//      the batch read once (the .aseprite sprite is made from the folder,
//      after a child's conversion too);
//   4. the folder finished: the new output swapped in.
//
// A file whose conversion fails, crashes, or hangs past the time limit (the
// conversion and the exports together) is a failed file, never a failed
// batch.
#ifndef KOVRAST_BATCH_FILE_PIPELINE_H
#define KOVRAST_BATCH_FILE_PIPELINE_H

#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "atomic_file.h"
#include "dcc_geometry.h"
#include "inputs.h"
#include "output_folder.h"
#include "process_pool.h"
#include "run_settings.h"

class error_capture;

class file_pipeline {
 public:
  file_pipeline(const batch_file &file, const run_settings &settings);
  ~file_pipeline();
  file_pipeline(const file_pipeline &) = delete;
  file_pipeline &operator=(const file_pipeline &) = delete;

  enum class started { running, done, later };
  // Steps 1 and 2: running when a process is under way (*pid); done when the
  // file is done already (it failed). Where the process is out of
  // descriptors and `may_wait` (other files are under way, whose end gives
  // some back), later: what it made is taken back, to start again then.
  started start(process_pool &pool, bool may_wait, pid_t *pid);
  // Its process ended: the next step. True when another is under way (*pid).
  bool ended(process_pool &pool, const process_end &end, pid_t *pid);
  // The batch was interrupted, the process already ended: what this file
  // wrote is removed.
  void abandon();

  // Once done: converted or failed, and why.
  const file_result &result() const { return result_; }
  // Once done: why no further file can start (its file system is full or
  // read-only); empty otherwise.
  const std::string &stops_batch() const { return stops_batch_; }

 private:
  started start_child(process_pool &pool, const std::function<bool(int)> &out_of_descriptors, pid_t *pid);
  bool child_ended(process_pool &pool, const process_end &end, pid_t *pid);
  bool commit_report();
  bool kovrast_ended(process_pool &pool, const process_end &end, pid_t *pid);
  bool start_exports(process_pool &pool, pid_t *pid);
  void exports_ended(const process_end &end);
  void converted();
  void fail(const std::string &why);
  void fail_output(const std::string &why, int error_number);
  std::string timed_out() const;

  const batch_file &file_;
  const run_settings &settings_;
  clock_type::time_point deadline_ = NO_DEADLINE;
  folder_work work_;
  std::unique_ptr<atomic_file> report_;    // kovrast's standard output, committed when it ends
  std::unique_ptr<error_capture> errors_;  // kovrast's standard error
  bool exporting_ = false;
  bool in_child_ = false;                  // converted in a forked child (file_conversion.h)
  int result_fd_ = -1;                     // the child's or the export process's report on how it went
  int directions_ = 0;                     // of a kovrast program's report read whole, for the exports
  std::vector<dcc_box_rec> boxes_;         // its direction boxes
  std::string boxes_unread_;               // why they are not known: its report does not read whole
  file_result result_;
  std::string stops_batch_;
};

#endif
