// kovrast-batch --sync: the same output, flushed to the disk at the end by
// one syncfs of the output's file system, and without it no flush at all
// (counted by a preloaded library, sync_calls.cpp); no file is left under a
// temporary name with or without it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "batch_support.h"

namespace batch_test {
namespace {

// kovrast-batch run with the library that logs its flushes to `log`.
run_result batch_logging_syncs(const std::vector<std::string> &args, const fs::path &cwd, const fs::path &log) {
  const char *asan = getenv("ASAN_OPTIONS");
  // The preloaded library comes before the sanitizer's runtime in a sanitized build.
  std::vector<std::string> env_args = {"LD_PRELOAD=" KOVRAST_SYNC_CALLS, "KOVRAST_SYNC_LOG=" + log.string(),
                                       std::string("ASAN_OPTIONS=") + (asan ? asan : "") +
                                           ":verify_asan_link_order=0",
                                       KOVRAST_BATCH_EXE};
  env_args.insert(env_args.end(), args.begin(), args.end());
  return run("/usr/bin/env", env_args, cwd);
}

TEST(BatchSync, OneSyncfsOfTheOutputWithSyncNoneWithout) {
  scratch w;
  write_file(w.path / "act1.dat", palette_bytes());
  write_file(w.path / "in/walk.dcc", encode(animation(2, 3)));
  write_file(w.path / "in/run.dcc", encode(animation(1, 2)));
  std::map<std::string, std::vector<uint8_t>> first;  // the files of the run with --sync
  for (const char *option : {"--sync", "--png"}) {
    SCOPED_TRACE(option);
    const fs::path log = w.path / (std::string("syncs") + option);
    run_result r =
        batch_logging_syncs({"-q", "--force", "--png", "--sheet", option, "-o", "out", "in"}, w.path, log);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    struct stat out = {};
    ASSERT_EQ(stat((w.path / "out").c_str(), &out), 0);
    const std::string flushed = fs::exists(log) ? read_text(log) : "";
    if (option == std::string("--sync"))
      EXPECT_EQ(flushed, "syncfs " + std::to_string(out.st_dev) + "\n") << "one syncfs of the output's file system";
    else
      EXPECT_EQ(flushed, "") << "nothing flushed without --sync";

    const std::vector<std::string> names = file_names(w.path / "out/walk");
    EXPECT_EQ(names.size(), 2u + 6 + 6 + 3)
        << "act1.dat, report.txt, the frames, their PNGs, sheet.png, sheet.json and sheet-aseprite.json";
    for (const std::string &name : names) EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;
    std::map<std::string, std::vector<uint8_t>> files;
    for (const std::string &name : names) files[name] = read_file(w.path / "out/walk" / name);
    if (first.empty()) first = files;
    else EXPECT_TRUE(files == first) << "the files differ with and without --sync";
  }
}

}  // namespace
}  // namespace batch_test
