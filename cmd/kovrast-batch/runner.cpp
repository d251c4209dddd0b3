/*
 * Converts the files of a batch, up to settings.jobs at a time, from one thread. run() fills the
 * free places through start(), waits on the pool and hands each end to ended(), which enters the
 * file again under its next process or settles it in done(). When a pipeline's stops_batch() gives
 * a reason, no further file starts but those under way go on to their end; a stop signal abandons
 * them.
 */
#include "runner.h"

#include <chrono>
#include <deque>
#include <map>
#include <memory>

#include "file_pipeline.h"
#include "process_pool.h"

namespace {

class batch {
 public:
  batch(const std::vector<batch_file> &files, const run_settings &settings, progress_line *progress)
      : files_(files), settings_(settings), progress_(progress), start_(clock_type::now()) {
    // One slot for each file, filled by index, so results keep the order of the files whatever
    // order they end in.
    run_.results.resize(files.size());
  }

  batch_run run() {
    for (;;) {
      // Tested anew before each start, as a file that is done within start() can itself stop the
      // batch.
      while (run_.stopped.empty() && running_.size() < static_cast<size_t>(settings_.jobs) &&
             (!waiting_.empty() || next_ < files_.size()))
        if (!start()) break;
      progress_->update(counts());
      if (running_.empty()) break;
      const pool_event event = pool_.wait();
      if (event.stop_signal) {
        interrupt(event.stop_signal);
        break;
      }
      for (const process_end &end : event.ended) ended(end);
    }
    if (!run_.stopped.empty() || run_.interrupted_by) progress_->update(counts(), true);
    run_.seconds = std::chrono::duration<double>(clock_type::now() - start_).count();
    // Moves the results out, so a batch object is good for one run.
    return std::move(run_);
  }

 private:
  struct under_way {
    size_t index;
    std::unique_ptr<file_pipeline> pipeline;
  };

  batch_counts counts() const {
    batch_counts c;
    c.total = files_.size();
    c.done = done_;
    c.failed = failed_;
    c.seconds = std::chrono::duration<double>(clock_type::now() - start_).count();
    return c;
  }

  // Starts the next file: false when it has to wait for the descriptors
  // that a file under way gives back as it ends.
  bool start() {
    size_t index = next_;
    if (!waiting_.empty()) index = waiting_.front(), waiting_.pop_front();
    else ++next_;
    auto pipeline = std::make_unique<file_pipeline>(files_[index], settings_);
    pid_t pid;
    switch (pipeline->start(pool_, !running_.empty(), &pid)) {
      case file_pipeline::started::running: running_[pid] = {index, std::move(pipeline)}; return true;
      case file_pipeline::started::done: done(index, *pipeline); return true;
      // This pipeline is dropped and a new one made at the next try. `later` works only while
      // another file is under way, since run() ends when none is.
      case file_pipeline::started::later: waiting_.push_front(index); return false;
    }
    return false;
  }

  void ended(const process_end &end) {
    const auto at = running_.find(end.pid);
    if (at == running_.end()) return;
    // Taken out before the erase, because the same pipeline may go on under a new pid.
    under_way file = std::move(at->second);
    running_.erase(at);
    pid_t pid;
    if (file.pipeline->ended(pool_, end, &pid)) running_[pid] = std::move(file);
    else done(file.index, *file.pipeline);
  }

  void done(size_t index, const file_pipeline &pipeline) {
    run_.results[index] = pipeline.result();
    ++done_;
    if (pipeline.result().state == file_state::failed) ++failed_;
    // The first reason to stop is kept; files that end later do not replace it.
    if (!pipeline.stops_batch().empty() && run_.stopped.empty()) run_.stopped = pipeline.stops_batch();
  }

  void interrupt(int signal) {
    run_.interrupted_by = signal;
    run_.stopped = "interrupted by " + signal_text(signal);
    // Processes are ended first, so that none still works on a file when its pipeline is
    // abandoned. These files get no result and do not count as done.
    pool_.stop_all();
    for (auto &[pid, file] : running_) file.pipeline->abandon();
    running_.clear();
  }

  const std::vector<batch_file> &files_;
  const run_settings &settings_;
  progress_line *progress_;
  const clock_type::time_point start_;
  process_pool pool_;
  std::map<pid_t, under_way> running_;
  std::deque<size_t> waiting_;  // files put back to wait for descriptors, first to start again
  size_t next_ = 0;             // the first file not yet started
  batch_run run_;
  size_t done_ = 0, failed_ = 0;
};

}  // namespace

batch_run run_batch(const std::vector<batch_file> &files, const run_settings &settings, progress_line *progress) {
  return batch(files, settings, progress).run();
}
