#include "runner.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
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
#include "error_text.h"
#include "frame_image_list.h"
#include "output_folder.h"
#include "report_facts.h"

extern char **environ;

namespace {

using clock_type = std::chrono::steady_clock;

constexpr auto WAIT_AT_MOST = std::chrono::milliseconds(250);  // between two looks at the clock
constexpr size_t EXPORT_MESSAGE_BYTES = 4096;                  // what an export process reports, at most
constexpr size_t KOVRAST_STDERR_BYTES = 4096;                  // what is kept of kovrast's standard error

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

// Where a child's standard error goes: a memory file that cannot grow past
// `bytes` (writes beyond it fail), so that a child that talks without end
// costs nothing, and that needs no reading while the child runs.
class error_capture {
 public:
  explicit error_capture(size_t bytes) : bytes_(bytes) {
    fd_ = memfd_create("kovrast-stderr", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd_ >= 0 && (ftruncate(fd_, static_cast<off_t>(bytes)) != 0 ||
                     fcntl(fd_, F_ADD_SEALS, F_SEAL_GROW | F_SEAL_SHRINK) != 0)) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~error_capture() {
    if (fd_ >= 0) close(fd_);
  }
  error_capture(const error_capture &) = delete;
  error_capture &operator=(const error_capture &) = delete;

  int fd() const { return fd_; }  // -1 when none could be made: the child's standard error is then /dev/null
  // What the child wrote (the memory file is zeros past it).
  std::string text() const {
    std::string text(bytes_, '\0');
    const ssize_t n = fd_ >= 0 ? pread(fd_, &text[0], bytes_, 0) : 0;
    text.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return text.substr(0, text.find('\0'));
  }

 private:
  size_t bytes_;
  int fd_ = -1;
};

// A file under way: kovrast running, or the exports after it. Its process is
// the leader of its own process group, which signals reach whole.
struct job {
  size_t index = 0;
  bool exporting = false;
  bool killed = false;                 // ended at the time limit: SIGTERM sent
  bool group_killed = false;           // SIGKILL sent
  clock_type::time_point deadline, kill_at;
  folder_work work;                    // the output folder, or its staging folder
  std::unique_ptr<atomic_file> report; // kovrast's standard output, committed when it ends
  std::unique_ptr<error_capture> errors;  // kovrast's standard error
  int result_fd = -1;                  // the export process's report: images written, then the error text
  int64_t frames = 0, images = 0;
  int directions = 0;

  job() = default;
  job(const job &) = delete;
  job &operator=(const job &) = delete;
  ~job() {
    if (result_fd >= 0) close(result_fd);
  }
};

// Signals the process group of `leader`. Once the leader is reaped its group
// can live on in its other members, which this still reaches.
void signal_group(pid_t leader, int signal) { kill(-leader, signal); }

std::string first_line(const std::string &text) { return text.substr(0, text.find('\n')); }

std::string signal_text(int signal) {
  const char *name = strsignal(signal);
  return "signal " + std::to_string(signal) + (name ? std::string(" (") + name + ")" : "");
}

bool spawn_kovrast(const std::string &kovrast, const std::string &folder, const std::string &source, int out_fd,
                   int err_fd, const sigset_t &mask, pid_t *pid, std::string *error) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
  if (err_fd >= 0) posix_spawn_file_actions_adddup2(&actions, err_fd, 2);
  else posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setsigmask(&attributes, &mask);
  posix_spawnattr_setpgroup(&attributes, 0);  // a group of its own, named by its pid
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
  void fail(job &j, const std::string &why) {
    j.work.fail();
    fail(j.index, why);
  }
  void fail_output(job &j, const std::string &why, int error_number) {
    j.work.fail();
    fail_output(j.index, why, error_number);
  }
  void converted(job &j) {
    folder_error fe;
    if (!j.work.finish(&fe)) {
      fail_output(j.index, fe.message, fe.error_number);
      return;
    }
    run_.results[j.index] = {file_state::converted, "", j.frames, j.images};
    ++done_;
  }

  void start(size_t index) {
    auto j = std::make_unique<job>();
    j->index = index;
    folder_error fe;
    if (!j->work.begin(folder_of(index), settings_.force, settings_.palette_bytes, &fe)) {
      fail_output(*j, fe.message, fe.error_number);
      return;
    }
    const std::string &folder = j->work.work_folder();
    j->report = std::make_unique<atomic_file>(folder + "/" + REPORT_NAME);
    std::string error;
    if (!j->report->open(&error)) {
      fail_output(*j, error, j->report->error_number());
      return;
    }
    j->errors = std::make_unique<error_capture>(KOVRAST_STDERR_BYTES);
    pid_t pid;
    if (!spawn_kovrast(settings_.kovrast, folder, files_[index].source, fileno(j->report->stream()),
                       j->errors->fd(), signals_.child_mask(), &pid, &error)) {
      fail(*j, error);
      return;
    }
    j->deadline = clock_type::now() + std::chrono::seconds(settings_.timeout_seconds);
    running_[pid] = std::move(j);
  }

  clock_type::duration until_next_deadline() const {
    clock_type::duration wait = WAIT_AT_MOST;
    const auto now = clock_type::now();
    for (const auto &[pid, j] : running_) {
      if (j->killed && !j->group_killed) wait = std::min(wait, j->kill_at - now);
      else if (!j->killed && settings_.timeout_seconds > 0) wait = std::min(wait, j->deadline - now);
    }
    return wait;
  }

  // At the time limit SIGTERM, KILL_GRACE later SIGKILL.
  void enforce_time_limit() {
    const auto now = clock_type::now();
    for (auto &[pid, j] : running_) {
      if (!j->killed && settings_.timeout_seconds > 0 && now >= j->deadline) {
        signal_group(pid, SIGTERM);
        j->killed = true;
        j->kill_at = now + KILL_GRACE;
      } else if (j->killed && !j->group_killed && now >= j->kill_at) {
        signal_group(pid, SIGKILL);
        j->group_killed = true;
      }
    }
  }

  // Every group gets SIGTERM and KILL_GRACE to end (a second request cuts
  // that short), then SIGKILL; what the files under way wrote is removed.
  void interrupt(int signal) {
    run_.interrupted_by = signal;
    run_.stopped = "interrupted by " + signal_text(signal);
    std::vector<pid_t> leaders;
    for (auto &[pid, j] : running_) {
      signal_group(pid, SIGTERM);
      leaders.push_back(pid);
    }
    std::map<pid_t, bool> reaped;
    const auto give_up = clock_type::now() + KILL_GRACE;
    while (reaped.size() < leaders.size() && clock_type::now() < give_up) {
      const int s = signals_.wait_for(give_up - clock_type::now());
      if (s == SIGINT || s == SIGTERM || s == SIGHUP) break;
      int status;
      pid_t pid;
      while ((pid = waitpid(-1, &status, WNOHANG)) > 0) reaped[pid] = true;
    }
    for (pid_t pid : leaders) {
      signal_group(pid, SIGKILL);
      int status;
      if (!reaped.count(pid))
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    for (auto &[pid, j] : running_) {
      j->report.reset();  // never committed
      j->work.abandon();
    }
    running_.clear();
  }

  std::string timed_out() const { return "timed out after " + std::to_string(settings_.timeout_seconds) + " s"; }

  void ended(pid_t pid, int status) {
    auto at = running_.find(pid);
    if (at == running_.end()) return;
    std::unique_ptr<job> j = std::move(at->second);
    running_.erase(at);
    // What its group still holds after the time limit goes with it.
    if (j->killed) signal_group(pid, SIGKILL);
    if (j->exporting) exports_ended(*j, status);
    else kovrast_ended(std::move(j), status);
  }

  void kovrast_ended(std::unique_ptr<job> j, int status) {
    const std::string folder = j->work.work_folder();
    const std::string said = first_line(j->errors->text());
    j->errors.reset();

    // A run that failed and said why on standard error could not write its
    // report (a full disk): that report is not kept, the reason is.
    const bool exited = WIFEXITED(status), failed = !exited || WEXITSTATUS(status) != 0;
    if (j->killed || WIFSIGNALED(status) || (failed && !said.empty())) {
      j->report.reset();
      fail(*j, j->killed ? timed_out()
               : WIFSIGNALED(status) ? "killed by " + signal_text(WTERMSIG(status))
                                     : "kovrast: " + said);
      return;
    }
    std::string commit_error;
    const bool committed = j->report->commit(&commit_error);
    const int commit_errno = j->report->error_number();
    j->report.reset();
    if (!committed) {
      fail_output(*j, commit_error, commit_errno);
      return;
    }
    if (failed) {
      std::string why = kovrast_error_line(folder + "/" + REPORT_NAME);
      if (why.empty()) why = "kovrast exited with status " + std::to_string(WEXITSTATUS(status));
      fail(*j, why);
      return;
    }

    std::vector<frame_image> images;
    std::string error;
    if (!list_frame_images(folder, &images, &error)) {
      fail(*j, error);
      return;
    }
    report_facts facts;
    const bool known = read_report_facts(folder + "/" + REPORT_NAME, &facts, &error);
    j->frames = known ? facts.directions * facts.frames_per_dir : static_cast<int64_t>(images.size());
    j->images = static_cast<int64_t>(images.size());
    j->directions = known ? facts.directions : 0;
    if (!settings_.exports.any()) {
      converted(*j);
      return;
    }
    start_exports(std::move(j));
  }

  void start_exports(std::unique_ptr<job> j) {
    const std::string folder = j->work.work_folder();
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
      fail(*j, std::string("can't start the exports: ") + strerror(errno));
      return;
    }
    pid_t pid = fork();
    if (pid < 0) {
      close(fds[0]);
      close(fds[1]);
      fail(*j, std::string("can't start the exports: ") + strerror(errno));
      return;
    }
    if (pid == 0) {
      // The export process: it writes its files, reports on the pipe and
      // leaves without running the batch's destructors or exit handlers.
      setpgid(0, 0);
      close(fds[0]);
      signals_.restore_in_child();
      int64_t written = 0;
      std::string error;
      bool ok = false;
      try {
        ok = export_folder(folder, j->directions, settings_.palette, settings_.exports, &written, &error);
      } catch (const std::exception &e) {
        error = std::string("exports: ") + e.what();
      }
      write_all(fds[1], std::to_string(written) + "\n" + error.substr(0, EXPORT_MESSAGE_BYTES));
      _exit(ok ? 0 : 1);
    }
    setpgid(pid, pid);  // also here, so that the group exists before it is ever signalled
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
    if (j.killed) fail(j, timed_out());
    else if (WIFSIGNALED(status)) fail(j, "exports killed by " + signal_text(WTERMSIG(status)));
    else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
      fail(j, error.empty() ? "exports failed with status " + std::to_string(WEXITSTATUS(status)) : error);
    else {
      j.images += written;
      converted(j);
    }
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
