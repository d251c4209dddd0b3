// kovrast-batch: converts whole folders of DCC files with kovrast, each file
// in an output folder of its own that mirrors the input tree, several files
// at once; optionally exports PNG frames, a sprite sheet and animated GIFs,
// with a progress line and a summary. See doc/kovrast-batch.1.
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "batch_index.h"
#include "command_line.h"
#include "exports.h"
#include "gif_file.h"
#include "inputs.h"
#include "output_folder.h"
#include "output_names.h"
#include "outdir_lock.h"
#include "progress.h"
#include "runner.h"
#include "shown_names.h"
#include "summary.h"
#include "sync_output.h"

namespace fs = std::filesystem;

namespace {

constexpr const char *COMMAND = "kovrast-batch";
constexpr int EXIT_CONVERTED = cli::EXIT_OK, EXIT_FAILED = cli::EXIT_BAD_INPUT, EXIT_USAGE = cli::EXIT_USAGE;

constexpr int MAX_JOBS = 1024;
constexpr int DEFAULT_TIMEOUT_SECONDS = 60;
constexpr int MAX_TIMEOUT_SECONDS = 7 * 24 * 3600;
constexpr int DEFAULT_DELAY_MS = 100;
constexpr int MAX_DELAY_MS = GIF_MAX_DELAY_CS * 10;
constexpr size_t SHOWN_REFUSALS = 10;        // refused folders listed before "and N more"

const char usage_line[] =
    "usage: kovrast-batch [-j N] [--palette FILE] [--png] [--sheet] [--gif] [--index] [--delay MS] [--timeout S]\n"
    "                     [--force] [--sync] [--json] [-q] [--kovrast PATH] -o OUTDIR INPUT...\n";

const char help_text[] =
    "\n"
    "Converts DCC files with kovrast, each in its own folder OUTDIR/<path below its INPUT folder,\n"
    "without the extension>/, several at once. A folder INPUT is searched at every depth for files\n"
    "ending in .dcc in any case.\n"
    "\n"
    "  -o, --output OUTDIR  where the output folders go (created if needed)\n"
    "  -j, --jobs N         files converted at once (default: the number of cores)\n"
    "      --palette FILE   the palette, copied into every folder as act1.dat (default: ./act1.dat)\n"
    "      --png            each frame as dDD-fFFF.png, indexed, index 0 transparent\n"
    "      --sheet          sheet.png: every frame, one row per direction; sheet.json: where each lies\n"
    "      --gif            dDD.gif: one looping animation per direction\n"
    "      --index          OUTDIR/index.html and index.json: every file of OUTDIR (implies --sheet)\n"
    "      --delay MS       frame time of the GIFs (by tens) and sheet.json, in ms (default: 100)\n"
    "      --timeout S      time limit per file in seconds, 0 for none (default: 60)\n"
    "      --force          replace the output of earlier runs\n"
    "      --sync           flush the output to the disk before ending (one syncfs)\n"
    "      --json           the summary as one JSON object\n"
    "  -q, --quiet          no progress line\n"
    "      --kovrast PATH   the kovrast to run (default: beside kovrast-batch, else from PATH)\n"
    "      --help           this help\n"
    "      --version        the version\n"
    "\n"
    "Exit status: 0 every file converted, 1 some file failed, 2 usage error.\n";

const cli::command batch_command = {COMMAND, usage_line, help_text};

// No control character of a name reaches the terminal: names are quoted as
// ls quotes them where they are put in, whatever else holds one is escaped.
void say(const std::string &message) { cli::say(batch_command, shown_text(message)); }
int usage_error(const std::string &message) { return cli::usage_error(batch_command, shown_text(message)); }
using cli::parse_int;

int available_cores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<int>(std::min<long>(n, MAX_JOBS)) : 1;
}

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

// Empty when `path` is a program that can be run, else why not.
std::string not_runnable(const fs::path &path) {
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (!fs::exists(status)) return "no such file";
  if (!fs::is_regular_file(status)) return "not a file";
  if (access(path.c_str(), X_OK) != 0) return strerror(errno);
  return "";
}
bool runnable(const fs::path &path) { return not_runnable(path).empty(); }

// `name` searched in the folders of PATH, as a shell runs a command.
fs::path in_search_path(const std::string &name) {
  const char *path = getenv("PATH");
  std::string folders = path ? path : "";
  for (size_t at = 0; at <= folders.size();) {
    size_t end = folders.find(':', at);
    if (end == std::string::npos) end = folders.size();
    fs::path candidate = fs::path(end > at ? folders.substr(at, end - at) : ".") / name;
    if (runnable(candidate)) return candidate;
    at = end + 1;
  }
  return {};
}

// The kovrast to run: PATH given (a name without '/' is looked up in PATH),
// else the one beside this program, else the one in PATH. Absolute, since it
// runs in another working directory.
bool find_kovrast(const std::string &given, std::string *kovrast, std::string *error) {
  fs::path found;
  if (!given.empty()) {
    found = given.find('/') == std::string::npos ? in_search_path(given) : fs::path(given);
    const std::string why = found.empty() ? "not found in PATH" : not_runnable(found);
    if (!why.empty()) {
      *error = "can't run kovrast " + given + ": " + why;
      return false;
    }
  } else {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (!ec && runnable(self.parent_path() / "kovrast")) found = self.parent_path() / "kovrast";
    else found = in_search_path("kovrast");
    if (found.empty()) {
      *error = "kovrast not found beside " + (ec ? std::string(COMMAND) : self.string()) +
               " nor in PATH (give --kovrast PATH)";
      return false;
    }
  }
  *kovrast = fs::absolute(found).lexically_normal().string();
  return true;
}

struct options {
  std::string out_dir, palette = DCC_PALETTE_FILE_NAME, kovrast;
  bool palette_given = false, force = false, quiet = false, sync = false, index = false, json = false;
  int jobs = 0, timeout = DEFAULT_TIMEOUT_SECONDS, delay_ms = DEFAULT_DELAY_MS;
  export_choice exports;
  std::vector<std::string> inputs;
};

enum option_id { OUTPUT, JOBS, QUIET, PALETTE, PNG, SHEET, GIF, DELAY, TIMEOUT, FORCE, KOVRAST, SYNC, INDEX, JSON };

const std::vector<cli::option> batch_options = {
    {OUTPUT, "output", 'o', "a value"},   {JOBS, "jobs", 'j', "a value"},
    {QUIET, "quiet", 'q', nullptr},       {PALETTE, "palette", 0, "a value"},
    {PNG, "png", 0, nullptr},             {SHEET, "sheet", 0, nullptr},
    {GIF, "gif", 0, nullptr},             {DELAY, "delay", 0, "a value"},
    {TIMEOUT, "timeout", 0, "a value"},   {FORCE, "force", 0, nullptr},
    {KOVRAST, "kovrast", 0, "a value"},   {SYNC, "sync", 0, nullptr},
    {INDEX, "index", 0, nullptr},         {JSON, "json", 0, nullptr},
};

// One option and its value into *o: -1 to go on, else the exit status.
int take_option(const cli::option &option, const std::string &value, options *o) {
  switch (option.id) {
    case OUTPUT: o->out_dir = value; break;
    case JOBS:
      if (!parse_int(value.c_str(), 1, MAX_JOBS, &o->jobs))
        return usage_error("-j takes a number of files from 1 to " + std::to_string(MAX_JOBS) + ", not '" + value +
                           "'");
      break;
    case QUIET: o->quiet = true; break;
    case PALETTE: o->palette = value, o->palette_given = true; break;
    case PNG: o->exports.png = true; break;
    case SHEET: o->exports.sheet = true; break;
    case GIF: o->exports.gif = true; break;
    case DELAY:
      if (!parse_int(value.c_str(), 10, MAX_DELAY_MS, &o->delay_ms))
        return usage_error("--delay takes milliseconds from 10 to " + std::to_string(MAX_DELAY_MS) + ", not '" +
                           value + "'");
      break;
    case TIMEOUT:
      if (!parse_int(value.c_str(), 0, MAX_TIMEOUT_SECONDS, &o->timeout))
        return usage_error("--timeout takes seconds from 0 (none) to " + std::to_string(MAX_TIMEOUT_SECONDS) +
                           ", not '" + value + "'");
      break;
    case FORCE: o->force = true; break;
    case SYNC: o->sync = true; break;
    case INDEX: o->index = o->exports.sheet = true; break;
    case JSON: o->json = true; break;
    case KOVRAST: o->kovrast = value; break;
  }
  return -1;
}

// -1: go on; otherwise the exit status.
int parse_options(int argc, char **argv, options *o) {
  const int status = cli::read_command_line(
      batch_command, batch_options, argc, argv,
      [o](const cli::option &option, const std::string &value) { return take_option(option, value, o); },
      &o->inputs);
  if (status >= 0) return status;
  if (o->out_dir.empty()) return usage_error("no output folder (give -o OUTDIR)");
  if (o->inputs.empty()) return usage_error("no INPUT: give DCC files or folders");
  o->exports.delay_cs = (o->delay_ms + 5) / 10;
  o->exports.delay_ms = o->delay_ms;
  if (o->jobs == 0) o->jobs = available_cores();
  return -1;
}

// A symbolic link where a folder of the output would be: refused before
// anything runs, each named, since nothing is written outside OUTDIR.
int refuse_links(const std::vector<batch_file> &files, const std::string &out_dir) {
  std::vector<std::string> links;
  for (const batch_file &file : files) {
    std::string path = out_dir;
    for (size_t at = 0, end; at < file.folder.size(); at = end + 1) {
      end = std::min(file.folder.find('/', at), file.folder.size());
      if (end == at) continue;
      path += (path.back() == '/' ? "" : "/") + file.folder.substr(at, end - at);
      struct stat st;
      if (lstat(path.c_str(), &st) != 0) break;  // missing: made when its file is converted
      if (S_ISLNK(st.st_mode)) {
        const std::string named = shown_name(path) + " is a symbolic link (in the way of " +
                                  shown_name(file.shown) + ")";
        if (std::find(links.begin(), links.end(), named) == links.end()) links.push_back(named);
        break;
      }
    }
  }
  if (links.empty()) return -1;
  for (size_t i = 0; i < links.size() && i < SHOWN_REFUSALS; ++i) say(links[i]);
  if (links.size() > SHOWN_REFUSALS) say("and " + std::to_string(links.size() - SHOWN_REFUSALS) + " more links");
  say("nothing converted: kovrast-batch writes nothing outside OUTDIR; remove the links or choose another OUTDIR");
  return EXIT_USAGE;
}

// Folders of earlier runs that hold output (a report, or files that
// kovrast-batch does not write) are refused unless --force; with it, those
// that hold files kovrast-batch does not write.
int refuse_earlier_output(const std::vector<batch_file> &files, const std::string &out_dir, bool force) {
  std::vector<std::string> held;  // "OUTDIR/folder/ (of INPUT)", or the files not ours
  for (const batch_file &file : files) {
    const std::string folder = (fs::path(out_dir) / file.folder).string();
    std::vector<std::string> names;
    std::string error;
    if (!files_in(folder, &names, &error)) {
      say(error);
      return EXIT_FAILED;
    }
    const std::string of = " (of " + shown_name(file.shown) + ")";
    // Without a report, what kovrast-batch's names hold is what a conversion
    // cut short left: no output, removed when the file is converted.
    const bool output = std::any_of(names.begin(), names.end(), [](const std::string &name) {
      return name == DCC_REPORT_FILE_NAME || !is_batch_output(name);
    });
    if (!force && output) held.push_back(shown_name(shown_folder(out_dir, file.folder)) + of);
    for (const std::string &name : names)
      if (force && !is_batch_output(name)) held.push_back(shown_name((fs::path(folder) / name).string()) + of);
  }
  if (held.empty()) return -1;
  const char *says = force ? " is not kovrast-batch's output" : " already holds output";
  for (size_t i = 0; i < held.size() && i < SHOWN_REFUSALS; ++i) say(held[i] + says);
  if (held.size() > SHOWN_REFUSALS)
    say("and " + std::to_string(held.size() - SHOWN_REFUSALS) + (force ? " more files" : " more folders"));
  say(force ? "nothing converted: --force replaces only what kovrast-batch writes; move those files away"
            : "nothing converted: give --force to replace that output");
  return EXIT_USAGE;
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
