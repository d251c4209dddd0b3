// The command line, run as a process: exact standard output, nothing on
// standard error, and the exit status.
#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace {

// Runs the tool in a fresh scratch directory for each test and compares its whole result: exit
// status, standard output and standard error. The cases follow a run from argument count through
// loading and decoding to the final flush. Failures to load or decode are reported on standard
// output, with status 1; a decoding failure is also followed by the header report, while a load
// failure is not.
const std::string usage = "syntaxe : kovrast <file.dcc>\n";

TEST(CommandLine, UsageWithoutExactlyOneArgument) {
  test::temp_dir dir;
  // The first element spells out its type because the list's element type is deduced from it; a
  // bare nested brace gives none.
  for (const std::vector<std::string> &args : {std::vector<std::string>{}, {"a.dcc", "b.dcc"}}) {
    test::run_result r = test::run_tool(args, dir.path);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, usage);
    EXPECT_EQ(r.err, "");
  }
}

// Standard output is checked when it is flushed and closed: a report that
// can't be written fails the run, said on standard error, the one place left.
TEST(CommandLine, OutputThatCannotBeWrittenFails) {
  test::temp_dir dir;
  test::write_file(dir.path / "none.dcc", {0x74, 6, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0});
  // Both runs, a report and the usage text, end with status 0 on a working output, so status 1
  // here comes from the write alone.
  for (const std::vector<std::string> &args : {std::vector<std::string>{"none.dcc"}, {}}) {
    test::run_result r = test::run_tool(args, dir.path, KOVRAST_EXE, "/dev/full");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Fatal error while writing to standard output : No space left on device\n");
  }
}

TEST(CommandLine, UnopenablePath) {
  test::temp_dir dir;
  // The space checks that the path stays one argument: split in two, it would give the usage text
  // and status 0.
  test::run_result r = test::run_tool({"no such.dcc"}, dir.path);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Fatal error while loading no such.dcc :\ndcc_disk_load() : can't open no such.dcc\n");
  EXPECT_EQ(r.err, "");
}

const std::string empty_report =
    "file_signature = 0\n"
    "version        = 0\n"
    "directions     = 0\n"
    "frames_per_dir = 0\n"
    "tag            = 0\n"
    "final_dc6_size = 0 bytes\n"
    "\n"
    "box                = (2147483647, 2147483647)  --->  (-2147483648, -2147483648)  =  0 * 0\n"
    "\n"
    "dcc_error[] :\n";

TEST(CommandLine, EmptyFileFailsInDecoding) {
  test::temp_dir dir;
  test::write_file(dir.path / "empty.dcc", {});
  test::run_result r = test::run_tool({"empty.dcc"}, dir.path);
  const std::string message = "dcc_read_bytes() : want to read behind the end (0 >= 0)\n";
  EXPECT_EQ(r.status, 1);
  // The message appears twice, under the heading and again as the content of dcc_error[] after the
  // report.
  EXPECT_EQ(r.out, "Fatal error while decoding empty.dcc :\n" + message + "\n" + empty_report + message);
  EXPECT_EQ(r.err, "");
}

TEST(CommandLine, HeaderWithoutDirectionsSucceeds) {
  test::temp_dir dir;
  test::write_file(dir.path / "none.dcc", {0x74, 6, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0});
  test::run_result r = test::run_tool({"none.dcc"}, dir.path);
  EXPECT_EQ(r.status, 0);
  // No frame has narrowed the box from its starting extremes; -2147483648 - 2147483647 + 1 is 2
  // modulo 2^32, hence 2 * 2.
  EXPECT_EQ(r.out,
            "file_signature = 116\n"
            "version        = 6\n"
            "directions     = 0\n"
            "frames_per_dir = 1\n"
            "tag            = 1\n"
            "final_dc6_size = 0 bytes\n"
            "\n"
            "box                = (2147483647, 2147483647)  --->  (-2147483648, -2147483648)  =  2 * 2\n"
            "\n"
            "dcc_error[] :\n");
  EXPECT_EQ(r.err, "");
}

TEST(CommandLine, OverCapacityHeaderIsADecodingFailure) {
  test::temp_dir dir;
  std::vector<uint8_t> bytes = {0x74, 6, 200, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
  // Four bytes for each of the 200 directions, 815 in all, so the count is refused rather than a
  // short file.
  bytes.resize(15 + 4 * 200, 0);
  test::write_file(dir.path / "wide.dcc", bytes);
  test::run_result r = test::run_tool({"wide.dcc"}, dir.path);
  EXPECT_EQ(r.status, 1);
  const std::string message = "dcc_read_file_header() : 200 directions, at most 32 can be decoded\n";
  EXPECT_EQ(r.out.rfind("Fatal error while decoding wide.dcc :\n" + message + "\nfile_signature = 116\n", 0), 0u);
  EXPECT_NE(r.out.find("directions     = 0\n"), std::string::npos);
  // 15 is the length of the "\ndcc_error[] :\n" heading, so this compares the exact end of the
  // output.
  EXPECT_EQ(r.out.substr(r.out.size() - message.size() - 15), "\ndcc_error[] :\n" + message);
}

}  // namespace
