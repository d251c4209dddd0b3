// What a run of the tool on any file, however damaged, must look like: it
// ends by itself with status 0 or 1, writes nothing on standard error (where a
// sanitizer or valgrind would report), and after status 1 names the failure:
// the driver's line, a message, and the same message again at the end of the
// report. Shared by the damage sweep and the replay of kept crashers.
#ifndef KOVRAST_FUZZ_DCC_TOOL_OUTCOME_H
#define KOVRAST_FUZZ_DCC_TOOL_OUTCOME_H

#include <string>
#include <vector>

#include "dcc_report_lines.h"

// The tool runs under timeout(1), so that a hang ends as a failure of its own
// instead of stalling the test suite: a run still going after this many
// seconds is stopped and exits with status 124. Any decoding of a file of a
// few kilobytes ends within a second or two, even under valgrind.
constexpr const char *dcc_watchdog_program = "/usr/bin/timeout";
constexpr int dcc_watchdog_seconds = 120;
constexpr int dcc_watchdog_status = 124;

// The arguments of the watchdog for `program` with `args`.
inline std::vector<std::string> dcc_watchdog_args(const std::string &program, const std::vector<std::string> &args) {
  std::vector<std::string> all = {"-k", "5", std::to_string(dcc_watchdog_seconds), program};
  all.insert(all.end(), args.begin(), args.end());
  return all;
}

// The fault in one run, or "" when the run is as it must be. `path` is the
// argument the tool was given; `status` is its exit status, or 128 + the
// signal that ended it.
inline std::string dcc_outcome_fault(const std::string &path, int status, int signal, const std::string &out,
                                     const std::string &err) {
  if (signal != 0) return "ended by signal " + std::to_string(signal);
  if (status == dcc_watchdog_status)
    return "still running after " + std::to_string(dcc_watchdog_seconds) + " s, stopped";
  if (status != 0 && status != 1) return "exit status " + std::to_string(status);
  if (!err.empty()) {
    // A sanitizer's or valgrind's report: its first line, its summary and the
    // first frames of its trace are enough to tell which fault it is.
    std::string shown = err.substr(0, 1200);
    const size_t summary = err.find("SUMMARY:");
    if (summary != std::string::npos && summary >= shown.size())
      shown += "...\n" + err.substr(summary, err.find('\n', summary) - summary);
    return "standard error: " + shown;
  }
  const std::string tail(dcc_line_literal(DCC_LINE_ERROR_TEXT));
  const size_t report_error = out.rfind(tail);
  if (report_error == std::string::npos) return "no error section at the end of the report";
  if (status == 0) return "";

  const std::string decoding = dcc_fatal_line(DCC_LINE_FATAL_DECODING, path);
  const std::string loading = dcc_fatal_line(DCC_LINE_FATAL_LOADING, path);
  if (out.compare(0, decoding.size(), decoding) != 0) {
    if (out.compare(0, loading.size(), loading) == 0) return "";  // no report follows a loading failure
    return "status 1 without the driver's failure line";
  }
  const std::string report_start = DCC_LINE_AFTER_FATAL + std::string(dcc_line_literal(DCC_LINE_FILE_SIGNATURE));
  const size_t report = out.find(report_start, decoding.size());
  if (report == std::string::npos || report == decoding.size()) return "status 1 with an empty message";
  const std::string message = out.substr(decoding.size(), report - decoding.size());
  const std::string reported = out.substr(report_error + tail.size());
  if (reported.empty()) return "status 1 with an empty error text at the end of the report";
  if (reported != message) return "the report ends with another message than the driver printed";
  return "";
}

#endif
