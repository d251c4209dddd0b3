// Every input kept in fuzz/regressions/ (each once made the decoder crash,
// leak, hang or touch memory outside its data) runs through the built tool,
// with a palette so that frames are written too: it must end by itself with
// status 0 or 1, print nothing on standard error and, after status 1, name
// the failure (tests/support/dcc_tool_outcome.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "dcc_tool_outcome.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> kept_inputs() {
  std::vector<fs::path> inputs;
  for (const auto &e : fs::directory_iterator(KOVRAST_REGRESSIONS))
    if (e.is_regular_file() && e.path().extension() == ".dcc") inputs.push_back(e.path());
  std::sort(inputs.begin(), inputs.end());
  return inputs;
}

TEST(KeptCrashers, EndCleanlyWithTheirMessage) {
  ASSERT_TRUE(fs::is_directory(KOVRAST_REGRESSIONS)) << KOVRAST_REGRESSIONS;
  test::temp_dir dir;
  std::vector<uint8_t> palette(768);
  for (size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<uint8_t>(255 - i % 256);
  test::write_file(dir.path / "act1.dat", palette);
  const std::vector<fs::path> inputs = kept_inputs();
  ASSERT_FALSE(inputs.empty()) << "no input kept in " << KOVRAST_REGRESSIONS;
  for (const fs::path &input : inputs) {
    test::run_result r = test::run_tool(dcc_watchdog_args(KOVRAST_EXE, {input.string()}), dir.path, dcc_watchdog_program);
    EXPECT_EQ(dcc_outcome_fault(input.string(), r.status, r.signal, r.out, r.err), "") << input.filename();
  }
}

}  // namespace
