// kovrast-batch: converts whole folders of DCC files with kovrast, each file
// in an output folder of its own that mirrors the input tree, several files
// at once; optionally exports PNG frames, a sprite sheet and animated GIFs,
// with a progress line and a summary. See doc/kovrast-batch.1.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "batch_index.h"
#include "command_line.h"
#include "earlier_output.h"
#include "inputs.h"
#include "kovrast_program.h"
#include "options.h"
#include "outdir_lock.h"
#include "progress.h"
#include "runner.h"
#include "shown_names.h"
#include "summary.h"
#include "sync_output.h"

namespace fs = std::filesystem;

namespace {

constexpr int EXIT_CONVERTED = cli::EXIT_OK, EXIT_FAILED = cli::EXIT_BAD_INPUT, EXIT_USAGE = cli::EXIT_USAGE;

// The files at once that the descriptors allow, once the soft limit is
// raised to the hard one: each file under way holds a few (its report, the
// capture of kovrast's standard error, its folder, the exports' pipe, and
// for a moment the folders on the way down and act1.dat).
constexpr long DESCRIPTORS_PER_JOB = 6;
constexpr long DESCRIPTORS_KEPT = 32;  // the batch's own, and the progress, the lock and the index

int jobs_the_descriptors_allow(long *limit) {
  struct rlimit r;
  if (getrlimit(RLIMIT_NOFILE, &r) != 0) return MAX_JOBS;
  if (r.rlim_cur < r.rlim_max) {
    const rlim_t soft = r.rlim_cur;
    r.rlim_cur = r.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &r) != 0) r.rlim_cur = soft;
  }
  *limit = r.rlim_cur == RLIM_INFINITY ? LONG_MAX : static_cast<long>(std::min<rlim_t>(r.rlim_cur, LONG_MAX));
  return static_cast<int>(std::clamp((*limit - DESCRIPTORS_KEPT) / DESCRIPTORS_PER_JOB, 1L, long{MAX_JOBS}));
}

}  // namespace

int main(int argc, char **argv) {
  options o;
  int status = parse_options(argc, argv, &o);
  if (status >= 0) return status;

  run_settings settings;
  std::string error;
  if (!o.palette_given && !fs::exists(o.palette))
    return usage_error("no palette: act1.dat is not in the working directory (give --palette FILE)");
  std::string warning;
  if (!read_palette_input(o.palette, &settings.palette_bytes, &settings.palette, &error, &warning))
    return usage_error(error);
  if (!warning.empty()) say(warning);

  std::vector<batch_file> files;
  std::vector<skipped_entry> skipped;
  switch (gather_inputs(o.inputs, &files, &skipped, &error)) {
    case gather_status::ok: break;
    case gather_status::bad_operand: return usage_error(error);
    case gather_status::unreadable: say(error); return EXIT_FAILED;
  }
  for (const skipped_entry &s : skipped) say(shown_name(s.shown) + ": skipped: " + s.why);
  if (files.empty()) return usage_error("no DCC file in the INPUT given");
  std::vector<std::string> collisions = find_collisions(&files, o.out_dir);
  if (!collisions.empty()) {
    for (const std::string &c : collisions) say(c);
    say("nothing converted: every file needs an output folder of its own");
    return EXIT_USAGE;
  }
  if (!find_kovrast(o.kovrast, &settings.kovrast, &error)) {
    say(error);
    return EXIT_FAILED;
  }
  // The earlier output is looked at only once the lock is held, so that no
  // other run changes it meanwhile.
  std::error_code ec;
  fs::create_directories(o.out_dir, ec);
  if (ec || !fs::is_directory(o.out_dir)) {
    say("can't create the output folder " + o.out_dir + ": " + (ec ? ec.message() : strerror(ENOTDIR)));
    return EXIT_FAILED;
  }
  if (access(o.out_dir.c_str(), W_OK | X_OK) != 0) {
    say("can't write in the output folder " + o.out_dir + ": " + strerror(errno));
    return EXIT_FAILED;
  }
  outdir_lock lock;
  if (!lock.take(o.out_dir, &error)) {
    say(error);
    return EXIT_FAILED;
  }
  if ((status = refuse_links(files, o.out_dir)) >= 0 ||
      (status = refuse_earlier_output(files, o.out_dir, o.force)) >= 0)
    return status;

  settings.out_dir = o.out_dir;
  long descriptors = 0;
  settings.jobs = std::min(o.jobs, jobs_the_descriptors_allow(&descriptors));
  if (settings.jobs < o.jobs)
    say("-j " + std::to_string(o.jobs) + " lowered to " + std::to_string(settings.jobs) + ": " +
        std::to_string(descriptors) + " open files at most (ulimit -n)");
  settings.timeout_seconds = o.timeout;
  settings.force = o.force;
  settings.exports = o.exports;

  const bool index_there = holds_batch_index(o.out_dir);
  batch_run run;
  {
    progress_line progress(stderr, !o.quiet && isatty(STDERR_FILENO));
    run = run_batch(files, settings, &progress);
  }

  // An index made by an earlier run is rewritten, so that it never points at
  // sheets that --force has removed, nor misses this run's files.
  bool indexed = true;
  const bool index_wanted = o.index || index_there;
  if (index_wanted && !run.interrupted_by &&
      !(indexed = write_batch_index(o.out_dir, files, run.results, o.delay_ms, &error)))
    say(error);
  // Durability asked for: a batch whose output did not reach the disk has failed.
  const bool synced = !o.sync || run.interrupted_by || sync_output(o.out_dir, &error);
  if (!synced) say(error);
  const batch_summary summary = summarize(files, run, o.out_dir, skipped, o.json);
  fputs((o.json ? summary_json(summary) : summary_text(summary)).c_str(), stdout);
  fflush(stdout);
  if (!run.stopped.empty() && !run.interrupted_by) say("stopped: " + run.stopped);

  if (run.interrupted_by) {
    lock.release();
    // Ends as the signal would have ended it, for the shell to see.
    signal(run.interrupted_by, SIG_DFL);
    raise(run.interrupted_by);
    return 128 + run.interrupted_by;
  }
  return summary.converted == summary.files.size() && synced && indexed ? EXIT_CONVERTED : EXIT_FAILED;
}
