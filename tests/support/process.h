// A built program run as a child process, the way the test suites run the
// commands: in a working folder of the test's choosing, standard input from
// /dev/null, no DISPLAY (as on a machine without a display), standard output
// and error captured whole.
#ifndef KOVRAST_TESTS_PROCESS_H
#define KOVRAST_TESTS_PROCESS_H

#include <filesystem>
#include <string>
#include <vector>

namespace test {

struct run_result {
  int status = -1;  // the exit status, or 128 + the signal that ended the process
  int signal = 0;   // the signal that ended it, 0 when it exited
  std::string out;  // standard output (empty when it went to a file)
  std::string err;  // standard error
};

// Runs `program` with `args` in `cwd` and waits for it. Both streams go to
// files of a private temporary folder while it runs, so that neither can
// fill a pipe and stall it. With `stdout_path`, standard output goes to that
// file instead (created or truncated; a device such as /dev/full works).
run_result run(const std::string &program, const std::vector<std::string> &args, const std::filesystem::path &cwd,
               const char *stdout_path = nullptr);

// The same on a terminal of its own: a pseudo-terminal is its standard
// input, output and error, and `out` is all that the terminal received.
run_result run_on_terminal(const std::string &program, const std::vector<std::string> &args,
                           const std::filesystem::path &cwd);

}  // namespace test

#endif
