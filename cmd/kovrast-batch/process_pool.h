// The processes of a batch. Each is started as the leader of a process group
// of its own, which signals reach whole, and may have a deadline: at it the
// group gets SIGTERM, KILL_GRACE later SIGKILL, and whatever the group still
// holds when its leader ends goes with it.
//
// While a pool exists, the signals that it waits for are blocked in the
// process and taken with sigtimedwait: a child's end, and the requests to
// stop (SIGINT, SIGTERM, SIGHUP). Its children start with the signal mask
// and the SIGCHLD disposition that the process had before.
#ifndef KOVRAST_BATCH_PROCESS_POOL_H
#define KOVRAST_BATCH_PROCESS_POOL_H

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

using clock_type = std::chrono::steady_clock;

// How long a process group has to end after SIGTERM before SIGKILL.
constexpr std::chrono::milliseconds KILL_GRACE{1000};

// No deadline.
constexpr clock_type::time_point NO_DEADLINE = clock_type::time_point::max();

// A program run in a folder: standard input /dev/null, standard output
// `out_fd`, standard error `err_fd` (/dev/null when -1), no other descriptor.
struct program_run {
  std::string program;  // absolute
  std::vector<std::string> args;
  std::string folder;   // its working directory, for messages
  int folder_fd = -1;   // the same, open, which it starts in; -1: by the path
  int out_fd = -1, err_fd = -1;
};

// A process that ended, reaped.
struct process_end {
  pid_t pid = 0;
  int status = 0;         // as waitpid gives it
  bool timed_out = false; // ended after its deadline had passed
};

// What a wait brought: the processes that ended, or a request to stop.
struct pool_event {
  int stop_signal = 0;  // SIGINT, SIGTERM or SIGHUP; 0 when none came
  std::vector<process_end> ended;
};

// "signal 9 (Killed)" and the like, for messages.
std::string signal_text(int signal);

class process_pool {
 public:
  process_pool();
  ~process_pool();
  process_pool(const process_pool &) = delete;
  process_pool &operator=(const process_pool &) = delete;

  // False with a message (and errno) when it cannot be started.
  bool spawn(const program_run &run, clock_type::time_point deadline, pid_t *pid, std::string *error);
  // A child that runs `body` and ends with its result, without running the
  // parent's destructors or exit handlers.
  bool fork(const std::function<int()> &body, clock_type::time_point deadline, pid_t *pid, std::string *error);

  size_t running() const { return running_.size(); }

  // Waits until a process ends, a stop is requested, or a deadline comes
  // (whose group is then signalled); at most WAIT_AT_MOST.
  pool_event wait();

  // Every group gets SIGTERM and KILL_GRACE to end (a further request to stop
  // cuts that short), then SIGKILL; every leader is reaped.
  void stop_all();

 private:
  struct member {
    clock_type::time_point deadline, kill_at;
    bool terminated = false;  // SIGTERM sent at the deadline
    bool killed = false;      // SIGKILL sent
  };
  int wait_for_signal(clock_type::duration wait) const;
  clock_type::duration until_next_deadline() const;
  void enforce_deadlines();

  sigset_t waited_, saved_mask_;
  struct sigaction saved_child_;
  std::map<pid_t, member> running_;
};

// What a child tells the batch through a pipe: all of `text` written to fd,
// again after a signal; a reader gone ends it quietly.
void write_all(int fd, const std::string &text);

// The first line of a message, as a file's line of the summary shows it.
std::string first_line(const std::string &text);

#endif
