#include "runner.h"

#include <chrono>
#include <map>
#include <memory>

#include "file_pipeline.h"
#include "process_pool.h"

namespace {

class batch {
 public:
  batch(const std::vector<batch_file> &files, const run_settings &settings, progress_line *progress)
      : files_(files), settings_(settings), progress_(progress), start_(clock_type::now()) {
    run_.results.resize(files.size());
  }

  batch_run run() {
    size_t next = 0;
    for (;;) {
      while (run_.stopped.empty() && running_.size() < static_cast<size_t>(settings_.jobs) && next < files_.size())
        start(next++);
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

  void start(size_t index) {
    auto pipeline = std::make_unique<file_pipeline>(files_[index], settings_);
    pid_t pid;
    if (pipeline->start(pool_, &pid)) running_[pid] = {index, std::move(pipeline)};
    else done(index, *pipeline);
  }

  void ended(const process_end &end) {
    const auto at = running_.find(end.pid);
    if (at == running_.end()) return;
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
    if (!pipeline.stops_batch().empty() && run_.stopped.empty()) run_.stopped = pipeline.stops_batch();
  }

  void interrupt(int signal) {
    run_.interrupted_by = signal;
    run_.stopped = "interrupted by " + signal_text(signal);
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
  batch_run run_;
  size_t done_ = 0, failed_ = 0;
};

}  // namespace

batch_run run_batch(const std::vector<batch_file> &files, const run_settings &settings, progress_line *progress) {
  return batch(files, settings, progress).run();
}
