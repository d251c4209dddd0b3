// kovrast-batch --sync: the same output, flushed to the disk at the end; no
// file is left under a temporary name with or without it.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "batch_support.h"

namespace batch_test {
namespace {

TEST(BatchSync, SameOutputWithAndWithoutSync) {
  scratch w;
  write_file(w.path / "act1.dat", palette_bytes());
  write_file(w.path / "in/walk.dcc", encode(animation(2, 3)));
  std::map<std::string, std::vector<uint8_t>> first;  // the files of the run with --sync
  for (const char *option : {"--sync", "--png"}) {
    SCOPED_TRACE(option);
    run_result r = batch({"-q", "--force", "--png", "--sheet", option, "-o", "out", "in"}, w.path);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    const std::vector<std::string> names = file_names(w.path / "out/walk");
    EXPECT_EQ(names.size(), 2u + 6 + 6 + 2) << "act1.dat, report.txt, the frames, their PNGs, sheet.png and sheet.json";
    for (const std::string &name : names) EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;
    std::map<std::string, std::vector<uint8_t>> files;
    for (const std::string &name : names) files[name] = read_file(w.path / "out/walk" / name);
    if (first.empty()) first = files;
    else EXPECT_TRUE(files == first) << "the files differ with and without --sync";
  }
}

}  // namespace
}  // namespace batch_test
