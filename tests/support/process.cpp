/*
 * Starts a program in a forked child and turns its end into a run_result. One path sends the
 * streams to temporary files and reads them after the child has ended; the other reads a
 * pseudo-terminal until the child's side closes, and only then waits. In both, a failed fork
 * leaves the result at its defaults, status -1.
 */
#include "process.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "files.h"
#include "temp_dir.h"

namespace test {

namespace {

// The pointers borrow from `program` and `args`, which must outlive the list; execv needs the null
// at the end.
std::vector<char *> argv_of(const std::string &program, const std::vector<std::string> &args) {
  std::vector<char *> argv{const_cast<char *>(program.c_str())};
  for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  return argv;
}

// The status and signal of a child from what waitpid gave.
void set_outcome(int raw, run_result *r) {
  if (WIFEXITED(raw)) {
    r->status = WEXITSTATUS(raw);
  } else if (WIFSIGNALED(raw)) {
    r->signal = WTERMSIG(raw);
    // Signal 11, for example, gives status 139, as in a shell.
    r->status = 128 + r->signal;
  }
}

// Waits for `pid`, through interruptions.
int wait_for(pid_t pid) {
  int raw = 0;
  // The -1 returned on failure matches neither case in set_outcome on Linux, so the status stays
  // -1.
  while (waitpid(pid, &raw, 0) < 0)
    if (errno != EINTR) return -1;
  return raw;
}

}  // namespace

run_result run(const std::string &program, const std::vector<std::string> &args, const std::filesystem::path &cwd,
               const char *stdout_path) {
  const temp_dir streams;
  const std::filesystem::path out = streams.path / "out", err = streams.path / "err";
  const char *out_file = stdout_path ? stdout_path : out.c_str();
  std::vector<char *> argv = argv_of(program, args);
  const pid_t pid = fork();
  if (pid == 0) {
    // The folder changes before the files are opened and the program started, so relative paths
    // for either are taken from cwd. A failed setup exits with 126, a failed execv with 127; _exit
    // skips the exit handlers and stdio buffers inherited from the parent.
    if (chdir(cwd.c_str()) != 0) _exit(126);
    const int in = open("/dev/null", O_RDONLY);
    const int o = open(out_file, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || o < 0 || e < 0) _exit(126);
    dup2(in, 0), dup2(o, 1), dup2(e, 2);
    unsetenv("DISPLAY");
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  run_result r;
  if (pid < 0) return r;
  set_outcome(wait_for(pid), &r);
  if (!stdout_path) r.out = read_text(out);
  r.err = read_text(err);
  return r;
}

run_result run_on_terminal(const std::string &program, const std::vector<std::string> &args,
                           const std::filesystem::path &cwd) {
  std::vector<char *> argv = argv_of(program, args);
  int terminal = -1;
  const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(126);
    unsetenv("DISPLAY");
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  run_result r;
  if (pid < 0) return r;
  char buffer[4096];
  // The output is drained before the wait, since a child that fills the terminal's buffer would
  // block and never end.
  for (;;) {
    const ssize_t n = read(terminal, buffer, sizeof buffer);
    if (n > 0) {
      r.out.append(buffer, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // EIO once the child has closed its side
    }
  }
  close(terminal);
  set_outcome(wait_for(pid), &r);
  return r;
}

}  // namespace test
