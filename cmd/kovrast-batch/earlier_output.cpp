/*
 * Compares the folders a run would write with what is already on disk. The two refusal checks walk
 * the run's files, collect a line for each obstacle, print the first ten with a count of the rest,
 * and return an exit status, or -1 when the list stays empty. The up-to-date test looks at one
 * file alone: it needs modification times in the right order and a whole report without error
 * text. All three build the folder's path from OUTDIR and the file's own folder, and none of them
 * changes the disk.
 */
#include "earlier_output.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "command_line.h"
#include "dcc_output_names.h"
#include "options.h"
#include "output_folder.h"
#include "output_names.h"
#include "report_parser.h"
#include "shown_names.h"

namespace fs = std::filesystem;

namespace {
constexpr size_t SHOWN_REFUSALS = 10;  // refused folders listed before "and N more"
constexpr int EXIT_FAILED = cli::EXIT_BAD_INPUT, EXIT_USAGE = cli::EXIT_USAGE;
}  // namespace

int refuse_links(const std::vector<batch_file> &files, const std::string &out_dir) {
  std::vector<std::string> links;
  for (const batch_file &file : files) {
    std::string path = out_dir;
    // Checks each folder level below OUTDIR, not OUTDIR itself, which must not be an empty string
    // because path.back() is read. With "out" and "monsters/WALK", at 0 and end 8 test
    // out/monsters, at 9 and end 13 test out/monsters/WALK, and at 14 ends the loop. An empty
    // part, as between two slashes, is skipped.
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
  // With 13 links, ten are printed, then "and 3 more links".
  for (size_t i = 0; i < links.size() && i < SHOWN_REFUSALS; ++i) say(links[i]);
  if (links.size() > SHOWN_REFUSALS) say("and " + std::to_string(links.size() - SHOWN_REFUSALS) + " more links");
  say("nothing converted: kovrast-batch writes nothing outside OUTDIR; remove the links or choose another OUTDIR");
  return EXIT_USAGE;
}

int refuse_earlier_output(const std::vector<batch_file> &files, const std::string &out_dir, bool force) {
  std::vector<std::string> held;  // "OUTDIR/folder/ (of INPUT)", or the files not ours
  for (const batch_file &file : files) {
    const std::string folder = (fs::path(out_dir) / file.folder).string();
    std::vector<std::string> names;
    std::string error;
    // A listing error ends the check at once with the failure status; refusals collected so far
    // are not printed.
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
    // Without force a folder is listed once, however many files it holds; with force each foreign
    // file gets its own entry, so a folder holding only kovrast-batch's names passes.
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

namespace {

// Whether `a` was changed earlier than `b`, to the nanosecond.
bool earlier(const struct timespec &a, const struct timespec &b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

}  // namespace

bool output_up_to_date(const batch_file &file, const std::string &out_dir, const std::string &palette) {
  const std::string folder = (fs::path(out_dir) / file.folder).string();
  const std::string report = folder + "/" + DCC_REPORT_FILE_NAME;
  struct stat out, in, colours, rep;
  // lstat makes a link in place of the folder or the report count as not up to date, while stat
  // follows links to the input and palette, whose contents are what matter.
  if (lstat(folder.c_str(), &out) != 0 || !S_ISDIR(out.st_mode) || lstat(report.c_str(), &rep) != 0 ||
      !S_ISREG(rep.st_mode) || stat(file.source.c_str(), &in) != 0 || stat(palette.c_str(), &colours) != 0)
    return false;
  // The folder's own time is compared, which moves when entries are added, removed or renamed in
  // it. Equal times pass, since earlier() is strict.
  if (earlier(out.st_mtim, in.st_mtim) || earlier(out.st_mtim, colours.st_mtim)) return false;
  report_outcome read;
  pack_error unread;
  // A cut-short report or one with error text gives false, so a failed conversion doesn't pass as
  // finished.
  return read_report_outcome(report, file.source, &read, &unread) && read.whole && read.error_text.empty();
}
