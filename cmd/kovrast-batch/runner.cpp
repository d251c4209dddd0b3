#include "runner.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>

#include "atomic_file.h"
#include "dcc_shape.h"
#include "error_text.h"
#include "frame_images.h"
#include "output_folder.h"

extern char **environ;

namespace {

using clock_type = std::chrono::steady_clock;

constexpr auto WAIT_AT_MOST = std::chrono::milliseconds(250);  // between two looks at the clock
constexpr size_t EXPORT_MESSAGE_BYTES = 4096;                  // what an export process reports, at most

// While the batch runs, the signals it waits for are blocked and taken with
// sigtimedwait: a child's end, and the requests to stop. SIGCHLD gets a
// handler that does nothing, so that it is kept pending rather than dropped.
class waited_signals {
 public:
  waited_signals() {
    sigemptyset(&set_);
    for (int s : {SIGCHLD, SIGINT, SIGTERM, SIGHUP}) sigaddset(&set_, s);
    sigprocmask(SIG_BLOCK, &set_, &saved_mask_);
    struct sigaction on_child = {};
    on_child.sa_handler = [](int) {};
    sigemptyset(&on_child.sa_mask);
    sigaction(SIGCHLD, &on_child, &saved_child_);
  }
  ~waited_signals() {
    sigaction(SIGCHLD, &saved_child_, nullptr);
    sigprocmask(SIG_SETMASK, &saved_mask_, nullptr);
  }
  waited_signals(const waited_signals &) = delete;
  waited_signals &operator=(const waited_signals &) = delete;

  // The signal that came within `wait`, 0 when none did.
  int wait_for(clock_type::duration wait) const {
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::max(wait, clock_type::duration::zero()));
    timespec ts = {static_cast<time_t>(ns.count() / 1000000000), static_cast<long>(ns.count() % 1000000000)};
    int s = sigtimedwait(&set_, nullptr, &ts);
    return s > 0 ? s : 0;
  }
  // What a child process starts with: the signal mask and SIGCHLD as they were before the batch.
  const sigset_t &child_mask() const { return saved_mask_; }
  void restore_in_child() const {
    sigaction(SIGCHLD, &saved_child_, nullptr);
    sigprocmask(SIG_SETMASK, &saved_mask_, nullptr);
  }

 private:
  sigset_t set_, saved_mask_;
  struct sigaction saved_child_;
};

// A file under way: kovrast running, or the exports after it.
struct job {
  size_t index = 0;
  bool exporting = false;
  bool killed = false;                 // ended at the time limit
  clock_type::time_point deadline;
  std::unique_ptr<atomic_file> report; // kovrast's standard output, committed when it ends
  int result_fd = -1;                  // the export process's report: images written, then the error text
  int64_t frames = 0, images = 0;

  job() = default;
  job(const job &) = delete;
  job &operator=(const job &) = delete;
  ~job() {
    if (result_fd >= 0) close(result_fd);
  }
};

std::string first_line(const std::string &text) { return text.substr(0, text.find('\n')); }

std::string signal_text(int signal) {
  const char *name = strsignal(signal);
  return "signal " + std::to_string(signal) + (name ? std::string(" (") + name + ")" : "");
}

bool spawn_kovrast(const std::string &kovrast, const std::string &folder, const std::string &source, int out_fd,
                   const sigset_t &mask, pid_t *pid, std::string *error) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  posix_spawnattr_setsigmask(&attributes, &mask);
  char *argv[] = {const_cast<char *>(kovrast.c_str()), const_cast<char *>(source.c_str()), nullptr};
  int rc = posix_spawn(pid, kovrast.c_str(), &actions, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) *error = "can't run " + kovrast + " in " + folder + ": " + strerror(rc);
  return rc == 0;
}

void write_all(int fd, const std::string &text) {
  for (size_t at = 0; at < text.size();) {
    ssize_t n = write(fd, text.data() + at, text.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    at += static_cast<size_t>(n);
  }
}

std::string read_available(int fd) {
  std::string text;
  char buffer[1024];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  return text;
}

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

      int s = signals_.wait_for(until_next_deadline());
      if (s == SIGINT || s == SIGTERM || s == SIGHUP) {
        interrupt(s);
        break;
      }
      enforce_time_limit();
      int status;
      pid_t pid;
      while ((pid = waitpid(-1, &status, WNOHANG)) > 0) ended(pid, status);
    }
    if (!run_.stopped.empty() || run_.interrupted_by) progress_->update(counts(), true);
    run_.seconds = elapsed();
    return std::move(run_);
  }

 private:
  double elapsed() const { return std::chrono::duration<double>(clock_type::now() - start_).count(); }

  batch_counts counts() const {
    batch_counts c;
    c.total = files_.size();
    c.done = done_;
    c.failed = failed_;
    c.seconds = elapsed();
    return c;
  }

  std::string folder_of(size_t index) const {
    return (std::filesystem::path(settings_.out_dir) / files_[index].folder).string();
  }

  void fail(size_t index, const std::string &why) {
    run_.results[index].state = file_state::failed;
    run_.results[index].why = first_line(why);
    ++done_;
    ++failed_;
  }
  // A failure of the output folder's file system; past a full or read-only
  // one, nothing more is started.
  void fail_output(size_t index, const std::string &why, int error_number) {
    fail(index, why);
    if (storage_exhausted(error_number) && run_.stopped.empty()) run_.stopped = first_line(why);
  }
  void converted(size_t index, int64_t frames, int64_t images) {
    run_.results[index] = {file_state::converted, "", frames, images};
    ++done_;
  }

  void start(size_t index) {
    const std::string folder = folder_of(index);
    folder_error fe;
    if (!prepare_folder(folder, settings_.force, settings_.palette_bytes, &fe)) {
      fail_output(index, fe.message, fe.error_number);
      return;
    }
    auto j = std::make_unique<job>();
    j->index = index;
    j->report = std::make_unique<atomic_file>(folder + "/" + REPORT_NAME);
    std::string error;
    if (!j->report->open(&error)) {
      fail_output(index, error, j->report->error_number());
      return;
    }
    pid_t pid;
    if (!spawn_kovrast(settings_.kovrast, folder, files_[index].source, fileno(j->report->stream()),
                       signals_.child_mask(), &pid, &error)) {
      fail(index, error);
      return;
    }
    j->deadline = clock_type::now() + std::chrono::seconds(settings_.timeout_seconds);
    running_[pid] = std::move(j);
  }

  clock_type::duration until_next_deadline() const {
    clock_type::duration wait = WAIT_AT_MOST;
    if (settings_.timeout_seconds <= 0) return wait;
    const auto now = clock_type::now();
    for (const auto &[pid, j] : running_)
      if (!j->killed) wait = std::min(wait, j->deadline - now);
    return wait;
  }

  void enforce_time_limit() {
    if (settings_.timeout_seconds <= 0) return;
    const auto now = clock_type::now();
    for (auto &[pid, j] : running_)
      if (!j->killed && now >= j->deadline) {
        kill(pid, SIGKILL);
        j->killed = true;
      }
  }

  void interrupt(int signal) {
    run_.interrupted_by = signal;
    run_.stopped = "interrupted by " + signal_text(signal);
    for (auto &[pid, j] : running_) kill(pid, SIGKILL);
    for (auto &[pid, j] : running_) {
      int status;
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }
    running_.clear();  // the reports of the files cut short are not committed
  }

  std::string timed_out() const { return "timed out after " + std::to_string(settings_.timeout_seconds) + " s"; }

  void ended(pid_t pid, int status) {
    auto at = running_.find(pid);
    if (at == running_.end()) return;
    std::unique_ptr<job> j = std::move(at->second);
    running_.erase(at);
    if (j->exporting) exports_ended(*j, status);
    else kovrast_ended(std::move(j), status);
  }

  void kovrast_ended(std::unique_ptr<job> j, int status) {
    const size_t index = j->index;
    const std::string folder = folder_of(index);
    std::string commit_error;
    const bool committed = j->report->commit(&commit_error);
    const int commit_errno = j->report->error_number();
    j->report.reset();

    std::string why;
    if (j->killed) why = timed_out();
    else if (WIFSIGNALED(status)) why = "killed by " + signal_text(WTERMSIG(status));
    else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      if (committed) why = kovrast_error_line(folder + "/" + REPORT_NAME);
      if (why.empty()) why = "kovrast exited with status " + std::to_string(WEXITSTATUS(status));
    }
    if (!why.empty()) {
      if (!committed && storage_exhausted(commit_errno) && run_.stopped.empty()) run_.stopped = commit_error;
      fail(index, why);
      return;
    }
    if (!committed) {
      fail_output(index, commit_error, commit_errno);
      return;
    }

    std::vector<frame_image> images;
    std::string error;
    if (!list_frame_images(folder, &images, &error)) {
      fail(index, error);
      return;
    }
    dcc_shape shape;
    const bool known = read_dcc_shape(files_[index].source, &shape);
    j->frames = known ? shape.frames() : static_cast<int64_t>(images.size());
    j->images = static_cast<int64_t>(images.size());
    if (!settings_.exports.any()) {
      converted(index, j->frames, j->images);
      return;
    }
    start_exports(std::move(j), folder, known ? shape.directions : 0);
  }

  void start_exports(std::unique_ptr<job> j, const std::string &folder, int directions) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
      fail(j->index, std::string("can't start the exports: ") + strerror(errno));
      return;
    }
    pid_t pid = fork();
    if (pid < 0) {
      close(fds[0]);
      close(fds[1]);
      fail(j->index, std::string("can't start the exports: ") + strerror(errno));
      return;
    }
    if (pid == 0) {
      // The export process: it writes its files, reports on the pipe and
      // leaves without running the batch's destructors or exit handlers.
      close(fds[0]);
      signals_.restore_in_child();
      int64_t written = 0;
      std::string error;
      bool ok = false;
      try {
        ok = export_folder(folder, directions, settings_.palette, settings_.exports, &written, &error);
      } catch (const std::exception &e) {
        error = std::string("exports: ") + e.what();
      }
      write_all(fds[1], std::to_string(written) + "\n" + error.substr(0, EXPORT_MESSAGE_BYTES));
      _exit(ok ? 0 : 1);
    }
    close(fds[1]);
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    j->result_fd = fds[0];
    j->exporting = true;
    running_[pid] = std::move(j);
  }

  void exports_ended(job &j, int status) {
    const std::string text = read_available(j.result_fd);
    const size_t line_end = text.find('\n');
    const int64_t written = std::atoll(text.substr(0, line_end).c_str());
    const std::string error = line_end == std::string::npos ? "" : text.substr(line_end + 1);
    if (j.killed) fail(j.index, timed_out());
    else if (WIFSIGNALED(status)) fail(j.index, "exports killed by " + signal_text(WTERMSIG(status)));
    else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
      fail(j.index, error.empty() ? "exports failed with status " + std::to_string(WEXITSTATUS(status)) : error);
    else converted(j.index, j.frames, j.images + written);
  }

  const std::vector<batch_file> &files_;
  const run_settings &settings_;
  progress_line *progress_;
  const clock_type::time_point start_;
  waited_signals signals_;
  std::map<pid_t, std::unique_ptr<job>> running_;
  batch_run run_;
  size_t done_ = 0, failed_ = 0;
};

}  // namespace

batch_run run_batch(const std::vector<batch_file> &files, const run_settings &settings, progress_line *progress) {
  return batch(files, settings, progress).run();
}
