// Names kept as they are: a path that holds a line end, or bytes that are not
// UTF-8, named exactly by the summary, --json and index.json, and the reason
// of a failure told whatever its path holds.
#include <gtest/gtest.h>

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

// A file that kovrast refuses while decoding it: the header read, the first
// direction cut short.
std::vector<uint8_t> cut_file() {
  std::vector<uint8_t> bytes = encode(animation(1, 2));
  bytes.resize(bytes.size() / 2);
  return bytes;
}

TEST(BatchNames, FailureReasonFollowsAPathWithLineEnds) {
  workspace w;
  // The reason of the plain name is the one each other name must get.
  const std::vector<std::string> names = {"plain.dcc", "a\nb.dcc", "x :\ny.dcc", "z :\n.dcc"};
  for (const std::string &name : names) write_file(w.path / "in" / name, cut_file());
  run_result r = batch({"-q", "--json", "--index", "-o", "out", "in"}, w.path);
  ASSERT_EQ(r.status, 1) << r.err;
  const json summary = json::parse(r.out);
  const json index = json::parse(read_text(w.path / "out/index.json"));
  ASSERT_EQ(summary["files"].size(), names.size());
  ASSERT_EQ(index["files"].size(), names.size());
  std::string reason;
  for (const json &f : summary["files"])
    if (f["input"] == "in/plain.dcc") reason = f["message"];
  ASSERT_EQ(reason.compare(0, 4, "dcc_"), 0) << reason;
  for (const json &f : summary["files"]) EXPECT_EQ(f["message"], reason) << f["input"];
  for (const json &e : index["files"]) {
    EXPECT_EQ(e["message"], reason) << e["folder"];
    EXPECT_EQ(e["error"].get<std::string>().compare(0, reason.size(), reason), 0) << e["folder"];
  }

  run_result text = batch({"-q", "--force", "-o", "out", "in"}, w.path);
  EXPECT_EQ(text.status, 1);
  EXPECT_EQ(lines_with(text.out, ": " + reason).size(), names.size()) << text.out;
  EXPECT_TRUE(lines_with(text.out, "Fatal error").empty()) << text.out;
}

}  // namespace
}  // namespace batch_test
