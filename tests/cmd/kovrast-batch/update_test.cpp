// kovrast-batch in a build system: --update converts only what is out of
// date, as make tells it from the times of the files; and two runs on the
// same files write the same bytes.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "batch_support.h"

namespace batch_test {
namespace {

using json = nlohmann::json;

struct workspace : scratch {
  workspace() { write_file(path / "act1.dat", palette_bytes()); }
};

// Sets the time a file or folder was last changed, to the second, so that
// no test waits on the clock.
void set_time(const fs::path &path, time_t seconds) {
  const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

ino_t inode(const fs::path &path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Each file's status in a --json summary, by input.
std::map<std::string, std::string> statuses(const std::string &out) {
  std::map<std::string, std::string> s;
  const json summary = json::parse(out);
  for (const json &f : summary["files"]) s[f["input"]] = f["status"];
  return s;
}

TEST(BatchUpdate, ConvertsOnlyWhatIsOutOfDate) {
  workspace w;
  const time_t t0 = 1700000000;
  std::vector<uint8_t> broken = encode(animation(1, 2));
  broken.resize(broken.size() / 2);
  for (const char *name : {"a", "b", "c", "d"}) write_file(w.path / "in" / (std::string(name) + ".dcc"),
                                                           encode(animation(2, 2)));
  write_file(w.path / "in/bad.dcc", broken);
  for (const char *name : {"a", "b", "c", "d", "bad"}) set_time(w.path / "in" / (std::string(name) + ".dcc"), t0);
  set_time(w.path / "act1.dat", t0);

  // No earlier output: every file converted, as without --update.
  run_result first = batch({"-q", "--update", "--index", "--json", "-o", "out", "in"}, w.path);
  ASSERT_EQ(first.status, 1) << first.err;
  EXPECT_EQ(statuses(first.out)["in/a.dcc"], "converted");
  EXPECT_EQ(statuses(first.out)["in/bad.dcc"], "failed");

  // Nothing changed: all left as they are, the failed file tried again.
  const ino_t a_report = inode(w.path / "out/a/report.txt");
  run_result again = batch({"-q", "--update", "--json", "-o", "out", "in"}, w.path);
  EXPECT_EQ(again.status, 1) << again.err;
  EXPECT_EQ(statuses(again.out),
            (std::map<std::string, std::string>{{"in/a.dcc", "up to date"}, {"in/b.dcc", "up to date"},
                                                {"in/bad.dcc", "failed"},    {"in/c.dcc", "up to date"},
                                                {"in/d.dcc", "up to date"}}));
  EXPECT_EQ(json::parse(again.out)["totals"]["up_to_date"], 4);
  EXPECT_EQ(inode(w.path / "out/a/report.txt"), a_report);

  // An input newer than its folder, a folder gone, a folder cut short (no
  // report): converted again; the others left, and the index lists them all.
  fs::remove(w.path / "in/bad.dcc");
  set_time(w.path / "out/b", t0 + 10);
  set_time(w.path / "in/b.dcc", t0 + 20);
  fs::remove_all(w.path / "out/c");
  fs::remove(w.path / "out/d/report.txt");
  run_result some = batch({"-q", "--update", "--json", "-o", "out", "in"}, w.path);
  EXPECT_EQ(some.status, 0) << some.err;
  EXPECT_EQ(statuses(some.out),
            (std::map<std::string, std::string>{{"in/a.dcc", "up to date"}, {"in/b.dcc", "converted"},
                                                {"in/c.dcc", "converted"},  {"in/d.dcc", "converted"}}));
  EXPECT_EQ(inode(w.path / "out/a/report.txt"), a_report);
  EXPECT_TRUE(fs::exists(w.path / "out/c/report.txt"));
  const json index = json::parse(read_text(w.path / "out/index.json"));
  std::map<std::string, std::string> listed;
  for (const json &e : index["files"]) listed[e["folder"]] = e["path"].is_null() ? "" : e["path"].get<std::string>();
  EXPECT_EQ(listed, (std::map<std::string, std::string>{
                        {"a", "in/a.dcc"}, {"b", "in/b.dcc"}, {"bad", ""}, {"c", "in/c.dcc"}, {"d", "in/d.dcc"}}));

  // A newer palette puts every folder out of date.
  set_time(w.path / "act1.dat", time(nullptr) + 3600);
  run_result palette = batch({"-q", "--update", "--json", "-o", "out", "in/a.dcc", "in/b.dcc"}, w.path);
  EXPECT_EQ(palette.status, 0) << palette.err;
  EXPECT_EQ(statuses(palette.out),
            (std::map<std::string, std::string>{{"in/a.dcc", "converted"}, {"in/b.dcc", "converted"}}));
  EXPECT_NE(inode(w.path / "out/a/report.txt"), a_report);
}

// A folder is up to date only where its report reads whole and tells no
// failure, whatever its time.
TEST(BatchUpdate, AFolderWhoseReportDoesNotReadWholeIsConvertedAgain) {
  workspace w;
  for (const char *name : {"kept", "cut", "failed", "foreign"})
    write_file(w.path / "in" / (std::string(name) + ".dcc"), encode(animation(2, 2)));
  ASSERT_EQ(batch({"-q", "-o", "out", "in"}, w.path).status, 0);
  const std::string report = read_text(w.path / "out/kept/report.txt");
  // Rewritten in place: the folders keep their times, newer than the inputs.
  write_text(w.path / "out/cut/report.txt", report.substr(0, report.size() / 2));
  write_text(w.path / "out/failed/report.txt", report + "dcc_make_frames() : a cell is lost\n");
  write_text(w.path / "out/foreign/report.txt", "garbage\n\ndcc_error[] :\n");
  run_result again = batch({"-q", "--update", "--json", "-o", "out", "in"}, w.path);
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(statuses(again.out),
            (std::map<std::string, std::string>{{"in/cut.dcc", "converted"}, {"in/failed.dcc", "converted"},
                                                {"in/foreign.dcc", "converted"}, {"in/kept.dcc", "up to date"}}));
  for (const char *name : {"cut", "failed", "foreign"})
    EXPECT_EQ(read_text(w.path / "out" / name / "report.txt"), report) << name;
}

TEST(BatchUpdate, ReplacesOnlyWhatKovrastBatchWrites) {
  workspace w;
  write_file(w.path / "in/a.dcc", encode(animation(1, 2)));
  ASSERT_EQ(batch({"-q", "-o", "out", "in"}, w.path).status, 0);
  set_time(w.path / "out/a", 1700000000);
  write_text(w.path / "out/a/notes.txt", "mine");
  set_time(w.path / "out/a", 1700000000);
  run_result r = batch({"-q", "--update", "-o", "out", "in"}, w.path);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(lines_with(r.err, "out/a/notes.txt (of in/a.dcc) is not kovrast-batch's output").size(), 1u) << r.err;
  EXPECT_EQ(read_text(w.path / "out/a/notes.txt"), "mine");

  run_result both = batch({"-q", "--update", "--force", "-o", "out", "in"}, w.path);
  EXPECT_EQ(both.status, 2);
  EXPECT_EQ(lines_with(both.err, "--force and --update").size(), 1u) << both.err;
}

// Every file below `folder`, by relative path, with its bytes.
std::map<std::string, std::vector<uint8_t>> tree(const fs::path &folder) {
  std::map<std::string, std::vector<uint8_t>> files;
  for (const auto &e : fs::recursive_directory_iterator(folder))
    if (e.is_regular_file()) files[e.path().lexically_relative(folder).string()] = read_file(e.path());
  return files;
}

TEST(BatchUpdate, TwoRunsWriteTheSameBytes) {
  workspace w;
  write_file(w.path / "in/walk.dcc", encode(animation(2, 3)));
  write_file(w.path / "in/deep/run.dcc", encode(animation(3, 2, {1})));
  std::vector<uint8_t> broken = encode(animation(1, 2));
  broken.resize(broken.size() / 2);
  write_file(w.path / "in/broken.dcc", broken);
  const std::vector<std::string> args = {"-q", "--png", "--gif", "--aseprite", "--index", "--json", "-o", "out", "in"};
  run_result first = batch(args, w.path);
  ASSERT_EQ(first.status, 1) << first.err;
  fs::rename(w.path / "out", w.path / "first");
  // Another moment, another job count: nothing of either inside the output.
  std::vector<std::string> later = args;
  later.insert(later.begin(), {"-j", "1"});
  run_result second = batch(later, w.path);
  ASSERT_EQ(second.status, 1) << second.err;

  const auto a = tree(w.path / "first"), b = tree(w.path / "out");
  ASSERT_EQ(a.size(), b.size());
  for (const auto &[name, bytes] : a) {
    ASSERT_TRUE(b.count(name)) << name;
    EXPECT_TRUE(b.at(name) == bytes) << name;
  }
  EXPECT_TRUE(a.count("walk/animation.aseprite") && a.count("index.html") && a.count("deep/run/sheet.png"));
  // The summary's seconds and jobs are the run's own; the rest is the same.
  json s1 = json::parse(first.out), s2 = json::parse(second.out);
  EXPECT_TRUE(s1["seconds"].is_number());
  for (const char *figure : {"seconds", "jobs"}) s1.erase(figure), s2.erase(figure);
  EXPECT_EQ(s1, s2);
}

// The number of files that a --json summary says ran at once.
int jobs_of(const std::string &out) { return json::parse(out)["jobs"].get<int>(); }

TEST(BatchJobserver, TakesItsJobsFromMake) {
  workspace w;
  for (int i = 0; i < 4; ++i) write_file(w.path / "in" / ("f" + std::to_string(i) + ".dcc"), encode(animation(1, 2)));
  for (const char *name : {"MAKEFLAGS", "MFLAGS", "MAKELEVEL"}) unsetenv(name);  // not the make of the suite's own
  // A rule marked '+' is given make's jobserver; another is not, and runs
  // one file at a time, as make runs such a job.
  write_text(w.path / "Makefile",
             std::string("given:\n\t+'") + KOVRAST_BATCH_EXE + "' -q -j 8 --json -o out1 in > given.json\n" +
                 "unmarked:\n\t'" + KOVRAST_BATCH_EXE + "' -q -j 8 --json -o out2 in > unmarked.json\n");
  struct make_case { std::vector<std::string> args; const char *summary; int jobs; const char *says; };
  const make_case cases[] = {
      {{"-s", "-j3", "given"}, "given.json", 3, ""},
      {{"-s", "-j3", "unmarked"}, "unmarked.json", 1, "make's jobserver is not open to kovrast-batch"},
      {{"-s", "given"}, "given.json", 8, ""},  // no jobserver: -j as given
  };
  for (const make_case &c : cases) {
    fs::remove_all(w.path / "out1"), fs::remove_all(w.path / "out2");
    run_result r = run("/usr/bin/make", c.args, w.path);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(jobs_of(read_text(w.path / c.summary)), c.jobs) << c.args[1];
    EXPECT_EQ(r.err.find("jobserver tokens"), std::string::npos) << r.err;  // make counts its tokens back
    if (*c.says) EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    else EXPECT_EQ(r.err, "");
  }
}

// make 4.4's form: a named FIFO, here one of the test's own holding tokens.
TEST(BatchJobserver, TakesTokensOfANamedFifoAndGivesThemBack) {
  workspace w;
  for (int i = 0; i < 4; ++i) write_file(w.path / "in" / ("f" + std::to_string(i) + ".dcc"), encode(animation(1, 2)));
  const fs::path fifo = w.path / "jobserver";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int fd = open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  struct fifo_case { std::string tokens; int most; int jobs; };
  const fifo_case cases[] = {{"", 8, 1}, {"++", 8, 3}, {"+++++", 3, 3}, {"ab", 1, 1}};
  for (const fifo_case &c : cases) {
    fs::remove_all(w.path / "out");
    ASSERT_EQ(write(fd, c.tokens.data(), c.tokens.size()), static_cast<ssize_t>(c.tokens.size()));
    run_result r = run("/usr/bin/env", {"MAKEFLAGS= -j9 --jobserver-auth=fifo:" + fifo.string(), KOVRAST_BATCH_EXE,
                                        "-q", "-j", std::to_string(c.most), "--json", "-o", "out", "in"},
                       w.path);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(jobs_of(r.out), c.jobs) << c.tokens;
    // Every token back, as it was.
    std::string back(16, '\0');
    const ssize_t n = read(fd, &back[0], back.size());
    back.resize(n > 0 ? static_cast<size_t>(n) : 0);
    std::sort(back.begin(), back.end());
    EXPECT_EQ(back, c.tokens);
  }
  close(fd);

  run_result gone = run("/usr/bin/env", {"MAKEFLAGS=--jobserver-auth=fifo:" + (w.path / "none").string(),
                                         KOVRAST_BATCH_EXE, "-q", "--json", "--force", "-o", "out", "in"},
                        w.path);
  EXPECT_EQ(gone.status, 0) << gone.err;
  EXPECT_EQ(jobs_of(gone.out), 1);
  EXPECT_NE(gone.err.find("make's jobserver " + (w.path / "none").string() + " cannot be opened"), std::string::npos)
      << gone.err;
}

}  // namespace
}  // namespace batch_test
