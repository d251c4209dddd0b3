// kovrast-batch against what a hostile tree, a hostile kovrast and a hostile
// user do: palette files that are no palette, FIFOs, links that lead nowhere
// or loop, names that carry control characters, a kovrast that cannot write
// its output, children that hang or leave children of their own, and signals
// in the middle of a batch.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "batch_support.h"
#include "output_folder.h"
#include "shown_names.h"

namespace batch_test {
namespace {

using namespace std::chrono_literals;

// A scratch folder with the test palette as act1.dat.
struct workspace : scratch {
  workspace() { write_file(path / "act1.dat", palette_bytes()); }
  void dcc(const std::string &relative, const dcc_enc_file &file) const { write_file(path / relative, encode(file)); }
};

// kovrast-batch under a time limit of its own, so that a hang fails the test
// (status 124) instead of stalling it.
run_result batch_within(int seconds, const std::vector<std::string> &args, const fs::path &cwd) {
  std::vector<std::string> all = {std::to_string(seconds), KOVRAST_BATCH_EXE};
  all.insert(all.end(), args.begin(), args.end());
  return run("/usr/bin/timeout", all, cwd);
}

// kovrast-batch started in the background, its streams into files.
struct background_batch {
  pid_t pid = -1;
  fs::path out, err;

  background_batch(const std::vector<std::string> &args, const fs::path &cwd, const fs::path &streams)
      : out(streams / "batch.out"), err(streams / "batch.err") {
    std::vector<std::string> all = {KOVRAST_BATCH_EXE};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &a : all) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    pid = fork();
    if (pid == 0) {
      if (chdir(cwd.c_str()) != 0) _exit(126);
      const int in = open("/dev/null", O_RDONLY);
      const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(in, 0), dup2(o, 1), dup2(e, 2);
      execv(argv[0], argv.data());
      _exit(127);
    }
  }
  // The signal that ended it, or 0 when it exited (or had to be killed).
  int wait_for_end(std::chrono::seconds limit = 20s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    int raw = 0;
    while (waitpid(pid, &raw, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > until) {
        kill(pid, SIGKILL);
        waitpid(pid, &raw, 0);
        return 0;
      }
      std::this_thread::sleep_for(10ms);
    }
    return WIFSIGNALED(raw) ? WTERMSIG(raw) : 0;
  }
};

// Waits until every path exists; false after `limit`.
bool appear(const std::vector<fs::path> &paths, std::chrono::seconds limit = 20s) {
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    bool all = true;
    for (const fs::path &p : paths) all = all && fs::exists(p);
    if (all) return true;
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(10ms);
  }
}

// Whether the process whose pid `file` holds is gone (given a moment, since
// what it was reparented to reaps it).
bool gone(const fs::path &file) {
  const pid_t pid = static_cast<pid_t>(std::stol(read_text(file)));
  for (int i = 0; i < 200; ++i) {
    if (kill(pid, 0) != 0 && errno == ESRCH) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

// Files and folders in `folder`.
size_t entry_count(const fs::path &folder) {
  return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(BatchHostile, PaletteThatIsNoPaletteIsRefusedWithoutWaiting) {
  struct refusal { const char *name; const char *says; };
  const refusal cases[] = {
      {"fifo.dat", "the palette fifo.dat is a FIFO, not a regular file"},
      {"empty.dat", "the palette empty.dat is empty"},
      {"long.dat", "the palette long.dat is larger than 768 bytes"},
      {"folder.dat", "the palette folder.dat is a directory, not a regular file"},
      {"/dev/null", "the palette /dev/null is a character device, not a regular file"},
      {"dangling.dat", "can't open the palette dangling.dat: No such file or directory"},
  };
  for (const refusal &c : cases) {
    workspace w;
    w.dcc("in/a.dcc", animation(1, 1));
    ASSERT_EQ(mkfifo((w.path / "fifo.dat").c_str(), 0644), 0);
    write_file(w.path / "empty.dat", {});
    std::vector<uint8_t> long_palette = palette_bytes();
    long_palette.push_back(0);
    write_file(w.path / "long.dat", long_palette);
    fs::create_directory(w.path / "folder.dat");
    fs::create_symlink("nowhere.dat", w.path / "dangling.dat");

    run_result r = batch_within(20, {"--palette", c.name, "-o", "out", "in"}, w.path);
    EXPECT_EQ(r.status, 2) << c.name << ": " << r.err;
    EXPECT_EQ(lines_with(r.err, std::string("kovrast-batch: ") + c.says).size(), 1u) << r.err;
    EXPECT_FALSE(fs::exists(w.path / "out")) << c.name;
  }
  // The default act1.dat as a FIFO is refused the same way.
  workspace w;
  w.dcc("in/a.dcc", animation(1, 1));
  fs::remove(w.path / "act1.dat");
  ASSERT_EQ(mkfifo((w.path / "act1.dat").c_str(), 0644), 0);
  run_result r = batch_within(20, {"-o", "out", "in"}, w.path);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(lines_with(r.err, "the palette act1.dat is a FIFO, not a regular file").size(), 1u) << r.err;
}

TEST(BatchHostile, ShortPaletteIsWarnedAboutAndCopiedAsItIs) {
  workspace w;
  w.dcc("in/a.dcc", animation(1, 1));
  std::vector<uint8_t> short_palette = palette_bytes();
  short_palette.resize(300);
  write_file(w.path / "short.dat", short_palette);
  fs::create_symlink("short.dat", w.path / "link.dat");  // a link to a regular file is one
  run_result r = batch({"--palette", "link.dat", "-o", "out", "in"}, w.path);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "kovrast-batch: the palette link.dat holds 300 of 768 bytes: the colours past its end are black\n");
  EXPECT_EQ(read_file(w.path / "out/a/act1.dat"), short_palette);
}

TEST(BatchHostile, EntriesThatAreNoFilesAreSaidAndCounted) {
  workspace w;
  w.dcc("in/a.dcc", animation(1, 1));
  fs::create_symlink("nowhere.dcc", w.path / "in/gone.dcc");
  fs::create_symlink("loop.dcc", w.path / "in/loop.dcc");
  ASSERT_EQ(mkfifo((w.path / "in/fifo.dcc").c_str(), 0644), 0);
  fs::create_directories(w.path / "elsewhere");
  fs::create_directory_symlink("../elsewhere", w.path / "in/folder.dcc");  // a link to a folder: not followed
  fs::create_symlink("a.dcc", w.path / "in/alias.dcc");                   // a link to a file: converted

  run_result r = batch_within(20, {"-o", "out", "in"}, w.path);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err,
            "kovrast-batch: in/fifo.dcc: skipped: a FIFO, not a regular file\n"
            "kovrast-batch: in/gone.dcc: skipped: a link that leads nowhere\n"
            "kovrast-batch: in/loop.dcc: skipped: a link that loops\n");
  EXPECT_EQ(r.out.compare(0, 23, "2 of 2 files converted,"), 0) << r.out;
  EXPECT_NE(r.out.find("\n3 files skipped:\n"
                       "  in/fifo.dcc: a FIFO, not a regular file\n"
                       "  in/gone.dcc: a link that leads nowhere\n"
                       "  in/loop.dcc: a link that loops\n"),
            std::string::npos)
      << r.out;

  run_result json = batch_within(20, {"-q", "--json", "-o", "out3", "in"}, w.path);
  EXPECT_EQ(json.status, 0) << json.err;
  EXPECT_NE(json.out.find("\"skipped\": [{\"input\": \"in/fifo.dcc\", \"why\": \"a FIFO, not a regular file\"}, "
                          "{\"input\": \"in/gone.dcc\", \"why\": \"a link that leads nowhere\"}, "
                          "{\"input\": \"in/loop.dcc\", \"why\": \"a link that loops\"}]}\n"),
            std::string::npos)
      << json.out;

  // Given directly, a FIFO is refused rather than handed to kovrast.
  run_result direct = batch_within(20, {"-o", "out2", "in/fifo.dcc"}, w.path);
  EXPECT_EQ(direct.status, 2);
  EXPECT_EQ(lines_with(direct.err, "in/fifo.dcc: a FIFO, not a regular file").size(), 1u) << direct.err;
}

TEST(BatchHostile, NamesAreShownAsLsQuotesThem) {
  // What `ls --quoting-style=shell-escape` prints for the same names.
  const std::pair<const char *, const char *> cases[] = {
      {"plain name.dcc", "plain name.dcc"},
      {"a\nb.dcc", "'a'$'\\n''b.dcc'"},
      {"\nlead", "''$'\\n''lead'"},
      {"\033[31mred.dcc", "''$'\\033''[31mred.dcc'"},
      {"it's\tx.dcc", "'it'\\''s'$'\\t''x.dcc'"},
      {"c1\xc2\x9b" "2J.dcc", "'c1'$'\\302\\233''2J.dcc'"},
      {"caf\xc3\xa9.dcc", "caf\xc3\xa9.dcc"},
  };
  for (const auto &[name, shown] : cases) EXPECT_EQ(shown_name(name), shown) << shown;
  EXPECT_EQ(shown_text("can't read x\033]0;owned\a: y"), "can't read x\\033]0;owned\\a: y");
}

TEST(BatchHostile, NamesCannotForgeSummaryLines) {
  workspace w;
  std::vector<uint8_t> cut = encode(animation(1, 2));
  cut.resize(cut.size() / 2);
  const char *names[] = {"in/x\n0 files failed:\n  fine.dcc", "in/\033[2Jclear.dcc"};
  for (const char *name : names) write_file(w.path / name, cut);
  run_result r = batch({"-o", "out", "in"}, w.path);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.find('\033'), std::string::npos) << r.out;
  EXPECT_EQ(lines_with(r.out, "0 files failed:").size(), 1u) << r.out;  // inside the quoted name only
  EXPECT_NE(r.out.find("\n2 files failed:\n  'in/'$'\\033''[2Jclear.dcc': "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\n  'in/x'$'\\n''0 files failed:'$'\\n''  fine.dcc': "), std::string::npos) << r.out;
  // The totals, two failed lines, nothing else.
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 4) << r.out;

  // Messages on standard error too.
  run_result missing = batch({"-o", "out2", "in/\033[2Jmissing"}, w.path);
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.err.find('\033'), std::string::npos) << missing.err;
  EXPECT_EQ(lines_with(missing.err, "kovrast-batch: 'in/'$'\\033''[2Jmissing': ").size(), 1u) << missing.err;
}

TEST(BatchHostile, ReportThatKovrastCouldNotWriteIsNotKept) {
  workspace w;
  w.dcc("in/a.dcc", animation(1, 2));
  write_text(w.path / "full-disk-kovrast", "#!/bin/sh\nexec '" + kovrast_path() + "' \"$1\" > /dev/full\n", true);
  run_result r = batch({"--kovrast", "./full-disk-kovrast", "-o", "out", "in"}, w.path);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "");  // kovrast's own line goes into the summary, not to the terminal raw
  EXPECT_NE(r.out.find("\n  in/a.dcc: kovrast: Fatal error while writing to standard output : "
                       "No space left on device\n"),
            std::string::npos)
      << r.out;
  EXPECT_FALSE(fs::exists(w.path / "out/a/report.txt"));
  for (const std::string &name : file_names(w.path / "out/a"))
    EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
}

// A kovrast that leaves a child of its own behind, says who it is and when it
// is asked to end, and hangs: on files named hang*, once it has written a
// half image; every other file it converts.
void write_hanging_kovrast(const fs::path &path, const fs::path &notes) {
  write_text(path,
             "#!/bin/sh\n"
             "case \"$1\" in\n"
             "  */hang*) ;;\n"
             "  *) exec '" + kovrast_path() + "' \"$1\" ;;\n"
             "esac\n"
             "name=$(basename \"$1\" .dcc)\n"
             "trap 'echo term > " + notes.string() + "/$name.term; exit 143' TERM\n"
             "sleep 60 &\n"
             "echo $! > " + notes.string() + "/$name.child\n"
             "printf 'half' > d00-f000.pcx.tmp\n"
             "echo $$ > " + notes.string() + "/$name.pid\n"
             "wait\n",
             true);
}

TEST(BatchHostile, TimeLimitEndsTheWholeProcessGroup) {
  workspace w;
  const fs::path notes = w.path / "notes";
  fs::create_directories(notes);
  write_hanging_kovrast(w.path / "hanging-kovrast", notes);
  w.dcc("in/hang.dcc", animation(1, 1));
  w.dcc("in/good.dcc", animation(1, 1));
  run_result r = batch_within(30, {"--kovrast", "./hanging-kovrast", "--timeout", "1", "-o", "out", "in"}, w.path);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.out.find("\n  in/hang.dcc: timed out after 1 s\n"), std::string::npos) << r.out;
  EXPECT_TRUE(fs::exists(notes / "hang.term"));  // asked first, with a signal it can clean up on
  EXPECT_TRUE(gone(notes / "hang.child"));       // its own child went with it
  // No report came in: nothing of it is left, not even the folder made for it.
  EXPECT_FALSE(fs::exists(w.path / "out/hang")) << testing::PrintToString(file_names(w.path / "out/hang"));
  EXPECT_EQ(file_names(w.path / "out/good").size(), 3u);
  // So the next run converts it without --force.
  run_result again = batch({"-o", "out", "in/hang.dcc"}, w.path);
  EXPECT_EQ(again.status, 0) << again.err << again.out;
  EXPECT_EQ(file_names(w.path / "out/hang").size(), 3u);
}

TEST(BatchHostile, NoLinkInsideOutdirIsFollowed) {
  workspace w;
  w.dcc("in/sub/x.dcc", animation(1, 1));
  w.dcc("in/b.dcc", animation(1, 1));
  fs::create_directories(w.path / "elsewhere/b");
  write_text(w.path / "elsewhere/b/report.txt", "not to be replaced");
  fs::create_directories(w.path / "out");
  fs::create_directory_symlink("../elsewhere", w.path / "out/sub");
  fs::create_directory_symlink("../elsewhere/b", w.path / "out/b");
  for (const char *force : {"-q", "--force"}) {
    SCOPED_TRACE(force);
    const run_result r = batch({force, "-o", "out", "in"}, w.path);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(lines_with(r.err, "kovrast-batch: out/sub is a symbolic link (in the way of in/sub/x.dcc)").size(), 1u)
        << r.err;
    EXPECT_EQ(lines_with(r.err, "kovrast-batch: out/b is a symbolic link (in the way of in/b.dcc)").size(), 1u)
        << r.err;
    EXPECT_EQ(lines_with(r.err, "nothing converted: kovrast-batch writes nothing outside OUTDIR").size(), 1u) << r.err;
    EXPECT_EQ(entry_count(w.path / "elsewhere"), 1u) << "only b/, nothing made for x.dcc";
    EXPECT_EQ(entry_count(w.path / "elsewhere/b"), 1u);
    EXPECT_EQ(read_text(w.path / "elsewhere/b/report.txt"), "not to be replaced");
  }
}

// `levels` folders "d", one in the other, below `top`; `file` written in the
// deepest as `name`. Made one level at a time from the one above, since the
// path is longer than the system takes.
void write_deep_tree(const fs::path &top, int levels, const char *name, const std::vector<uint8_t> &file) {
  fs::create_directories(top);
  int dir = open(top.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(dir, 0);
  for (int i = 0; i < levels; ++i) {
    ASSERT_TRUE(mkdirat(dir, "d", 0755) == 0 || errno == EEXIST);
    const int next = openat(dir, "d", O_RDONLY | O_DIRECTORY);
    close(dir);
    ASSERT_GE(dir = next, 0);
  }
  const int out = openat(dir, name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(out, 0);
  ASSERT_EQ(write(out, file.data(), file.size()), static_cast<ssize_t>(file.size()));
  close(out);
  close(dir);
}

TEST(BatchHostile, DeepTreesTakeMemoryLinearInTheDepthAndLongPathsAreSkipped) {
  workspace w;
  const int levels = 3000;  // 6000 bytes of path: past PATH_MAX
  write_deep_tree(w.path / "in", levels, "deep.dcc", encode(animation(1, 1)));
  write_deep_tree(w.path / "in", 1500, "mid.dcc", encode(animation(1, 1)));  // converted: 1500 levels of output
  w.dcc("in/d/d/near.dcc", animation(1, 2));
  long peak_kib = 0;
  const run_result r = batch_measured({"-q", "--index", "-o", "out", "in"}, w.path, &peak_kib);
  std::string deep = "in";
  for (int i = 0; i < levels; ++i) deep += "/d";
  deep += "/deep.dcc";
  EXPECT_EQ(r.status, 0) << r.err.substr(0, 300);
  EXPECT_EQ(r.err, "kovrast-batch: " + deep + ": skipped: a path longer than PATH_MAX (4096 bytes)\n");
  EXPECT_EQ(r.out.compare(0, 23, "2 of 2 files converted,"), 0) << r.out.substr(0, 300);
  EXPECT_NE(r.out.find("\n1 file skipped:\n  " + deep + ": a path longer than PATH_MAX"), std::string::npos);
  EXPECT_EQ(file_names(w.path / "out/d/d/near").size(), 7u)
      << "act1.dat, report.txt, 2 frames, sheet.png and its two JSON files";
  const std::string index = read_text(w.path / "out/index.json");
  EXPECT_NE(index.find("\"path\": \"in/d/d/near.dcc\""), std::string::npos);
  EXPECT_NE(index.find("/d/d/mid.dcc\", \"status\": \"converted\""), std::string::npos);
#if !defined(__SANITIZE_ADDRESS__)  // the sanitizer's own memory grows with every allocation on the way
  EXPECT_LT(peak_kib, 64 * 1024) << "the walks of " << levels << " levels of input, 1500 of output";
#endif
  EXPECT_EQ(run("/bin/rm", {"-rf", "in", "out"}, w.path).status, 0);  // deeper than the scratch folder's removal goes
}

// kovrast-batch run under a limit of open files (soft, hard), with `held`
// descriptors of its parent's already open in it.
run_result batch_with_descriptors(int soft, int hard, int held, const std::vector<std::string> &args,
                                  const fs::path &cwd) {
  static const char *const limited = R"(
import os, resource, sys
soft, hard, held = (int(a) for a in sys.argv[1:4])
resource.setrlimit(resource.RLIMIT_NOFILE, (soft, hard))
kept = [os.open('/dev/null', os.O_RDONLY) for _ in range(held)]
for fd in kept: os.set_inheritable(fd, True)
os.execv(sys.argv[4], sys.argv[4:])
)";
  std::vector<std::string> all = {"python3", "-c", limited, std::to_string(soft), std::to_string(hard),
                                  std::to_string(held), KOVRAST_BATCH_EXE};
  all.insert(all.end(), args.begin(), args.end());
  return run("/usr/bin/env", all, cwd);
}

TEST(BatchHostile, JobsStayWithinTheDescriptorsAndWaitForThem) {
  workspace w;
  const int files = 40;
  for (int i = 0; i < files; ++i) w.dcc("in/f" + std::to_string(100 + i) + ".dcc", animation(1, 2));
  const std::string all_converted = std::to_string(files) + " of " + std::to_string(files) + " files converted,";
  {  // A hard limit of 64: -j lowered, and said so.
    const run_result r = batch_with_descriptors(64, 64, 0, {"-q", "-j", "1024", "--png", "-o", "out1", "in"}, w.path);
    EXPECT_EQ(r.status, 0) << r.err << r.out.substr(0, 400);
    EXPECT_EQ(r.err, "kovrast-batch: -j 1024 lowered to 5: 64 open files at most (ulimit -n)\n");
    EXPECT_EQ(r.out.compare(0, all_converted.size(), all_converted), 0) << r.out.substr(0, 400);
  }
  {  // A soft limit of 64 below a hard one of 4096: raised, -j kept.
    const run_result r = batch_with_descriptors(64, 4096, 0, {"-q", "-j", "100", "-o", "out2", "in"}, w.path);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.compare(0, all_converted.size(), all_converted), 0) << r.out.substr(0, 400);
  }
  {  // Descriptors taken by others meanwhile: running out is a reason to wait, not to fail files.
    const run_result r = batch_with_descriptors(160, 160, 140, {"-q", "-j", "1024", "--gif", "-o", "out3", "in"},
                                                w.path);
    EXPECT_EQ(r.status, 0) << r.err << r.out.substr(0, 400);
    EXPECT_EQ(r.err, "kovrast-batch: -j 1024 lowered to 21: 160 open files at most (ulimit -n)\n");
    EXPECT_EQ(r.out.compare(0, all_converted.size(), all_converted), 0) << r.out.substr(0, 400);
  }
}

TEST(BatchHostile, AnInputThatBecameAFifoDoesNotHoldTheSummary) {
  // A kovrast that turns its input into a FIFO before it fails: --json's
  // summary reads the header of a regular file only, without blocking.
  workspace w;
  w.dcc("in/gone.dcc", animation(2, 1));
  write_text(w.path / "fifo-kovrast",
             "#!/bin/sh\nrm -f \"$1\" && mkfifo \"$1\"\nprintf 'Fatal error while loading %s :\\ngone\\n' \"$1\"\nexit 1\n",
             true);
  const run_result r = batch_within(20, {"-q", "--json", "--kovrast", "./fifo-kovrast", "-o", "out", "in"}, w.path);
  EXPECT_EQ(r.status, 1) << r.err << "(124: still waiting on the FIFO)";
  EXPECT_NE(r.out.find("\"status\": \"failed\", \"message\": \"gone\", \"directions\": null"), std::string::npos)
      << r.out;
}

TEST(BatchParts, FolderWorkRefusesALinkOnTheWay) {
  // A link that appears after the checks before the run: the folder is opened
  // from OUTDIR down without following it.
  scratch s;
  fs::create_directories(s.path / "out");
  fs::create_directories(s.path / "elsewhere");
  fs::create_directory_symlink("../elsewhere", s.path / "out/a");
  const std::vector<uint8_t> palette(768, 7);
  for (const char *relative : {"a", "a/b"}) {
    SCOPED_TRACE(relative);
    folder_work work;
    folder_error error;
    EXPECT_FALSE(work.begin((s.path / "out").string(), relative, true, palette, &error));
    EXPECT_EQ(error.message, "can't create the folder " + (s.path / "out" / relative).string() + ": " +
                                 (s.path / "out/a").string() + " is a symbolic link");
    EXPECT_FALSE(storage_exhausted(error.error_number));
    EXPECT_EQ(entry_count(s.path / "elsewhere"), 0u);
  }
}

TEST(BatchHostile, ASecondRunOnOneOutputFolderRefusesAtOnce) {
  workspace w;
  const fs::path notes = w.path / "notes";
  fs::create_directories(notes);
  write_hanging_kovrast(w.path / "hanging-kovrast", notes);
  w.dcc("in/good.dcc", animation(1, 2));
  w.dcc("in/hang.dcc", animation(1, 1));
  ASSERT_EQ(batch({"-q", "-o", "out", "in/good.dcc"}, w.path).status, 0);
  const std::string report = read_text(w.path / "out/good/report.txt");

  scratch streams;
  background_batch first({"--kovrast", "./hanging-kovrast", "--force", "-o", "out", "in"}, w.path, streams.path);
  ASSERT_TRUE(appear({notes / "hang.pid"})) << read_text(first.err);
  for (const char *force : {"--force", "-q"}) {
    SCOPED_TRACE(force);
    const run_result second = batch({force, "-o", "out", "in"}, w.path);
    EXPECT_EQ(second.status, 1) << second.err;
    EXPECT_EQ(second.err, "kovrast-batch: the output folder out is in use by another kovrast-batch (process " +
                              std::to_string(first.pid) + "), which holds out/.kovrast-batch.lock; nothing converted\n");
    EXPECT_EQ(second.out, "");
  }
  kill(first.pid, SIGTERM);
  EXPECT_EQ(first.wait_for_end(), SIGTERM);
  EXPECT_EQ(read_text(w.path / "out/good/report.txt"), report) << "the earlier output is as it was";
  // The lock went with the run that held it.
  const run_result after = batch({"-q", "--force", "-o", "out", "in/good.dcc"}, w.path);
  EXPECT_EQ(after.status, 0) << after.err;
}

TEST(BatchHostile, InterruptRemovesWhatWasNotFinished) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    workspace w;
    const fs::path notes = w.path / "notes";
    fs::create_directories(notes);
    write_hanging_kovrast(w.path / "hanging-kovrast", notes);
    w.dcc("in/good.dcc", animation(1, 1));
    w.dcc("in/deep/hang1.dcc", animation(1, 1));
    w.dcc("in/hang2.dcc", animation(1, 1));
    // Earlier output of hang2, replaced with --force: it must survive whole.
    ASSERT_EQ(batch({"-o", "out", "in/hang2.dcc"}, w.path).status, 0);
    const std::string report = read_text(w.path / "out/hang2/report.txt");

    scratch streams;
    background_batch b({"--kovrast", "./hanging-kovrast", "-j", "3", "--force", "--gif", "-o", "out", "in"},
                       w.path, streams.path);
    ASSERT_TRUE(appear({notes / "hang1.pid", notes / "hang2.pid"})) << read_text(b.err);
    kill(b.pid, signal);
    EXPECT_EQ(b.wait_for_end(), signal) << read_text(b.err);

    for (const char *name : {"hang1", "hang2"}) {
      EXPECT_TRUE(fs::exists(notes / (std::string(name) + ".term"))) << name << " " << strsignal(signal);
      EXPECT_TRUE(gone(notes / (std::string(name) + ".child"))) << name;
    }
    EXPECT_FALSE(fs::exists(w.path / "out/deep")) << strsignal(signal);  // begun, not finished: removed
    EXPECT_EQ(entry_count(w.path / "out/hang2"), 3u) << "the staging folder is gone";  // act1.dat, report, image
    EXPECT_EQ(read_text(w.path / "out/hang2/report.txt"), report);
    const std::string summary = read_text(b.out);
    EXPECT_NE(summary.find("stopped: interrupted by signal " + std::to_string(signal)), std::string::npos) << summary;
  }
}

// Ends the wrapper of hanging-kovrast for `name` and its child, left running
// by a batch that was killed outright.
void end_orphans(const fs::path &notes, const std::string &name) {
  for (const char *note : {".pid", ".child"})
    kill(static_cast<pid_t>(std::stol(read_text(notes / (name + note)))), SIGKILL);
}

TEST(BatchHostile, BatchKilledOutrightLeavesNothingTakenForOutput) {
  workspace w;
  const fs::path notes = w.path / "notes";
  fs::create_directories(notes);
  write_hanging_kovrast(w.path / "hanging-kovrast", notes);
  w.dcc("in/hang.dcc", animation(1, 1));
  scratch streams;
  background_batch b({"--kovrast", "./hanging-kovrast", "-o", "out", "in"}, w.path, streams.path);
  ASSERT_TRUE(appear({notes / "hang.pid"})) << read_text(b.err);
  kill(b.pid, SIGKILL);
  EXPECT_EQ(b.wait_for_end(), SIGKILL);
  end_orphans(notes, "hang");  // the test's to end: nothing is left to end them

  EXPECT_FALSE(fs::exists(w.path / "out/hang/report.txt"));  // not finished, and not taken for finished
  for (const std::string &name : file_names(w.path / "out/hang"))
    EXPECT_TRUE(name == "act1.dat" || name.find(".tmp") != std::string::npos) << name;
  // Without a report the folder holds no output: the next run converts it, without --force.
  run_result again = batch({"-o", "out", "in"}, w.path);
  EXPECT_EQ(again.status, 0) << again.err << again.out;
  const std::vector<std::string> finished = {"act1.dat", "d00-f000.pcx", "report.txt"};
  EXPECT_EQ(file_names(w.path / "out/hang"), finished);
  run_result forced = batch({"-o", "out", "--force", "in"}, w.path);
  EXPECT_EQ(forced.status, 0) << forced.err << forced.out;
  EXPECT_EQ(file_names(w.path / "out/hang"), finished);
  const std::string report = read_text(w.path / "out/hang/report.txt");

  // Killed while replacing that output: the earlier output stays whole, and
  // the next replacement takes the staging folder left behind away.
  for (const char *note : {"hang.pid", "hang.child"}) fs::remove(notes / note);
  background_batch again_killed({"--kovrast", "./hanging-kovrast", "--force", "-o", "out", "in"}, w.path,
                                streams.path);
  ASSERT_TRUE(appear({notes / "hang.pid"})) << read_text(again_killed.err);
  kill(again_killed.pid, SIGKILL);
  EXPECT_EQ(again_killed.wait_for_end(), SIGKILL);
  end_orphans(notes, "hang");
  EXPECT_EQ(file_names(w.path / "out/hang"), finished);
  EXPECT_EQ(read_text(w.path / "out/hang/report.txt"), report);
  EXPECT_EQ(entry_count(w.path / "out/hang"), finished.size() + 1);  // and the staging folder
  ASSERT_EQ(batch({"-o", "out", "--force", "in"}, w.path).status, 0);
  EXPECT_EQ(entry_count(w.path / "out/hang"), finished.size());
}

// What a conversion leaves in its folder when it is finished, failed or
// abandoned, whatever stage its processes had reached.
TEST(BatchParts, FolderWorkLeavesWholeOutputOrNone) {
  const std::vector<uint8_t> palette = palette_bytes();
  const auto put = [](const fs::path &folder, const std::vector<std::string> &names, const std::string &text) {
    for (const std::string &name : names) write_text(folder / name, text);
  };
  {  // Abandoned in a fresh folder: everything goes, with the folders made for it, not the others.
    scratch s;
    fs::create_directories(s.path / "out/a/other");
    folder_work work;
    folder_error error;
    ASSERT_TRUE(work.begin((s.path / "out").string(), "a/b/c", false, palette, &error)) << error.message;
    EXPECT_EQ(work.work_folder(), (s.path / "out/a/b/c").string());
    put(work.work_folder(), {"report.txt", "d00-f000.pcx", "d00-f001.pcx.tmp", "d00.gif.tmp-Xy12Z9", "sheet.png"},
        "new");
    work.abandon();
    EXPECT_FALSE(fs::exists(s.path / "out/a/b"));
    EXPECT_TRUE(fs::exists(s.path / "out/a/other"));
  }
  {  // Failed in a fresh folder: the report says why and stays; temporaries go.
    scratch s;
    folder_work work;
    folder_error error;
    ASSERT_TRUE(work.begin(s.path.string(), "out", false, palette, &error)) << error.message;
    put(s.path / "out", {"report.txt", "d00-f000.pcx", "d00-f001.pcx.tmp", "d00.gif.tmp-Xy12Z9"}, "new");
    work.fail();
    EXPECT_EQ(file_names(s.path / "out"), (std::vector<std::string>{"act1.dat", "d00-f000.pcx", "report.txt"}));
  }
  for (const char *end : {"finish", "fail", "abandon"}) {
    // Earlier output replaced: only a finished conversion changes it.
    scratch s;
    const fs::path out = s.path / "out";
    put(out, {"act1.dat", "report.txt", "d00-f000.pcx", "d00-f001.pcx", "d00-f000.png", "report.txt.tmp-Ab12Cd"},
        "old");
    fs::create_directories(out / "inner");
    folder_work work;
    folder_error error;
    ASSERT_TRUE(work.begin(s.path.string(), "out", true, palette, &error)) << error.message;
    ASSERT_NE(work.work_folder(), out.string());
    put(work.work_folder(), {"report.txt", "d00-f000.pcx", "d00-f000.png.tmp-Zz99Zz"}, "new");
    const std::string which = end;
    if (which == "finish") ASSERT_TRUE(work.finish(&error)) << error.message;
    else if (which == "fail") work.fail();
    else work.abandon();
    EXPECT_FALSE(fs::exists(work.work_folder())) << end;
    EXPECT_TRUE(fs::exists(out / "inner")) << end;
    if (which == "finish") {
      EXPECT_EQ(file_names(out), (std::vector<std::string>{"act1.dat", "d00-f000.pcx", "report.txt"}));
      EXPECT_EQ(read_text(out / "report.txt"), "new");
      EXPECT_EQ(read_file(out / "act1.dat"), palette);
    } else {
      EXPECT_EQ(file_names(out), (std::vector<std::string>{"act1.dat", "d00-f000.pcx", "d00-f000.png", "d00-f001.pcx",
                                                           "report.txt", "report.txt.tmp-Ab12Cd"}))
          << end;
      EXPECT_EQ(read_text(out / "report.txt"), "old") << end;
    }
  }
}

}  // namespace
}  // namespace batch_test
