/*
 * Runs child processes in groups of their own and watches their ends, their deadlines and the
 * requests to stop from one thread. The constructor blocks the signals, so that they wait for
 * sigtimedwait. spawn() and fork() enter a child in running_; wait() sleeps until a signal or the
 * nearest deadline, signals the overdue groups, then reaps what has ended and takes it out of
 * running_. stop_all() ends and reaps what is left.
 */
#include "process_pool.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

extern char **environ;

namespace {

constexpr auto WAIT_AT_MOST = std::chrono::milliseconds(250);  // between two looks at the clock

// Signals the process group of `leader`. Once the leader is reaped its group
// can live on in its other members, which this still reaches.
void signal_group(pid_t leader, int signal) { kill(-leader, signal); }

bool is_stop_request(int signal) { return signal == SIGINT || signal == SIGTERM || signal == SIGHUP; }

}  // namespace

std::string signal_text(int signal) {
  const char *name = strsignal(signal);
  return "signal " + std::to_string(signal) + (name ? std::string(" (") + name + ")" : "");
}

process_pool::process_pool() {
  sigemptyset(&waited_);
  for (int s : {SIGCHLD, SIGINT, SIGTERM, SIGHUP}) sigaddset(&waited_, s);
  // A blocked signal stays pending, so one that comes between two waits is still found by the
  // next.
  sigprocmask(SIG_BLOCK, &waited_, &saved_mask_);
  // A handler that does nothing, so that SIGCHLD is kept pending rather than dropped.
  struct sigaction on_child = {};
  on_child.sa_handler = [](int) {};
  sigemptyset(&on_child.sa_mask);
  sigaction(SIGCHLD, &on_child, &saved_child_);
}

process_pool::~process_pool() {
  sigaction(SIGCHLD, &saved_child_, nullptr);
  sigprocmask(SIG_SETMASK, &saved_mask_, nullptr);
}

bool process_pool::spawn(const program_run &run, clock_type::time_point deadline, pid_t *pid, std::string *error) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, run.out_fd, 1);
  if (run.err_fd >= 0) posix_spawn_file_actions_adddup2(&actions, run.err_fd, 2);
  else posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  if (run.folder_fd >= 0) posix_spawn_file_actions_addfchdir_np(&actions, run.folder_fd);
  else posix_spawn_file_actions_addchdir_np(&actions, run.folder.c_str());
  // Actions run in the order they were added: closing comes last, as the steps above still need
  // out_fd, err_fd and folder_fd.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setsigmask(&attributes, &saved_mask_);  // SIGCHLD's handler the exec resets
  posix_spawnattr_setpgroup(&attributes, 0);  // a group of its own, named by its pid
  std::vector<char *> argv;
  argv.push_back(const_cast<char *>(run.program.c_str()));
  for (const std::string &a : run.args) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  const int rc = posix_spawn(pid, run.program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    *error = "can't run " + run.program + " in " + run.folder + ": " + strerror(rc);
    // posix_spawn returns its error instead of setting errno, where callers look for it.
    errno = rc;
    return false;
  }
  running_[*pid].deadline = deadline;
  return true;
}

bool process_pool::fork(const std::function<int()> &body, clock_type::time_point deadline, pid_t *pid,
                        std::string *error) {
  const pid_t child = ::fork();
  if (child < 0) {
    *error = strerror(errno);
    return false;
  }
  if (child == 0) {
    setpgid(0, 0);
    sigaction(SIGCHLD, &saved_child_, nullptr);
    sigprocmask(SIG_SETMASK, &saved_mask_, nullptr);
    // Stays 1 when body() throws; the exception must not unwind into the child's copy of the
    // parent's stack.
    int status = 1;
    try {
      status = body();
    } catch (...) {
    }
    _exit(status);
  }
  setpgid(child, child);  // also here, so that the group exists before it is ever signalled
  running_[child].deadline = deadline;
  *pid = child;
  return true;
}

int process_pool::wait_for_signal(clock_type::duration wait) const {
  // A deadline already past makes the wait negative; raised to zero, it turns sigtimedwait into a
  // poll.
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::max(wait, clock_type::duration::zero()));
  timespec ts = {static_cast<time_t>(ns.count() / 1000000000), static_cast<long>(ns.count() % 1000000000)};
  const int s = sigtimedwait(&waited_, nullptr, &ts);
  // 0 covers both a timeout and an interrupted wait; the callers just look again.
  return s > 0 ? s : 0;
}

clock_type::duration process_pool::until_next_deadline() const {
  clock_type::duration wait = WAIT_AT_MOST;
  const auto now = clock_type::now();
  // Before SIGTERM a member's next moment is its deadline, after it kill_at, and after SIGKILL
  // there is none. A deadline 40 ms off and a kill_at 700 ms off give a wait of 40 ms.
  for (const auto &[pid, m] : running_) {
    if (m.terminated && !m.killed) wait = std::min(wait, m.kill_at - now);
    else if (!m.terminated && m.deadline != NO_DEADLINE) wait = std::min(wait, m.deadline - now);
  }
  return wait;
}

void process_pool::enforce_deadlines() {
  const auto now = clock_type::now();
  for (auto &[pid, m] : running_) {
    if (!m.terminated && m.deadline != NO_DEADLINE && now >= m.deadline) {
      signal_group(pid, SIGTERM);
      m.terminated = true;
      // Counted from the signal, not from the deadline, so a late look still leaves the whole
      // grace.
      m.kill_at = now + KILL_GRACE;
    } else if (m.terminated && !m.killed && now >= m.kill_at) {
      signal_group(pid, SIGKILL);
      m.killed = true;
    }
  }
}

pool_event process_pool::wait() {
  pool_event event;
  const int s = wait_for_signal(until_next_deadline());
  // Returned before reaping: children that have ended meanwhile are left for stop_all() to reap.
  if (is_stop_request(s)) {
    event.stop_signal = s;
    return event;
  }
  enforce_deadlines();
  int status;
  pid_t pid;
  // Pending SIGCHLDs merge into one, so one signal may stand for several children; hence the loop.
  while ((pid = waitpid(-1, &status, WNOHANG)) > 0) {
    const auto at = running_.find(pid);
    if (at == running_.end()) continue;
    const bool timed_out = at->second.terminated;
    running_.erase(at);
    // What its group still holds after the deadline goes with it.
    if (timed_out) signal_group(pid, SIGKILL);
    event.ended.push_back({pid, status, timed_out});
  }
  return event;
}

void process_pool::stop_all() {
  for (const auto &[pid, m] : running_) signal_group(pid, SIGTERM);
  // Leaders reaped in the grace period stay in running_, as their groups may have other members
  // that still need SIGKILL; this set spares them a second wait.
  std::set<pid_t> reaped;
  const auto give_up = clock_type::now() + KILL_GRACE;
  while (reaped.size() < running_.size() && clock_type::now() < give_up) {
    if (is_stop_request(wait_for_signal(give_up - clock_type::now()))) break;
    int status;
    pid_t pid;
    while ((pid = waitpid(-1, &status, WNOHANG)) > 0) reaped.insert(pid);
  }
  for (const auto &[pid, m] : running_) {
    signal_group(pid, SIGKILL);
    int status;
    if (!reaped.count(pid))
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
  }
  running_.clear();
}

void write_all(int fd, const std::string &text) {
  for (size_t at = 0; at < text.size();) {
    ssize_t n = write(fd, text.data() + at, text.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    // write() may take a part only: with 4 of 10 bytes taken, the next turn offers the other 6.
    at += static_cast<size_t>(n);
  }
}

// Without a newline, find() gives npos and substr() the whole text.
std::string first_line(const std::string &text) { return text.substr(0, text.find('\n')); }
