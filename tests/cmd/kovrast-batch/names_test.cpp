// Names kept as they are: a path that holds a line end, or bytes that are not
// UTF-8, named exactly by the summary, --json and index.json, and the reason
// of a failure told whatever its path holds.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <set>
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

// RFC 4648 base64, padded, read back.
std::string from_base64(const std::string &text) {
  static const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  uint32_t bits = 0;
  int held = 0;
  for (char c : text) {
    if (c == '=') break;
    bits = bits << 6 | static_cast<uint32_t>(digits.find(c));
    if ((held += 6) >= 8) out += static_cast<char>(bits >> (held -= 8) & 0xFF);
  }
  return out;
}

// The name a member gives exactly: its _bytes beside it when there is one,
// else its text, which must then be UTF-8 that reads back the same.
std::string exact(const json &object, const std::string &key) {
  return object.contains(key + "_bytes") ? from_base64(object[key + "_bytes"]) : object[key].get<std::string>();
}

TEST(BatchNames, NamesThatAreNotUtf8KeptExactly) {
  workspace w;
  // Two names alike but for a byte that is not UTF-8, a folder whose name is
  // not, a UTF-8 one, and an entry skipped.
  const std::vector<std::string> names = {"caf\xe9.dcc", "caf\xff.dcc", "d\xc3(ir/walk.dcc", "caf\xc3\xa9.dcc"};
  for (const std::string &name : names) write_file(w.path / "in" / name, encode(animation(1, 2)));
  ASSERT_EQ(mkfifo((w.path / "in/fifo\xfe.dcc").c_str(), 0600), 0);
  run_result r = batch({"-q", "--json", "--index", "--gif", "-o", "out", "in"}, w.path);
  ASSERT_EQ(r.status, 0) << r.err;
  const json summary = json::parse(r.out);
  std::set<std::string> inputs, outputs;
  for (const json &f : summary["files"]) {
    inputs.insert(exact(f, "input"));
    outputs.insert(exact(f, "output"));
    EXPECT_EQ(f.contains("input_bytes"), f["input"].get<std::string>().find("\xef\xbf\xbd") != std::string::npos);
  }
  std::set<std::string> want_inputs, want_outputs;
  for (const std::string &name : names) {
    want_inputs.insert("in/" + name);
    want_outputs.insert("out/" + name.substr(0, name.size() - 4));
  }
  EXPECT_EQ(inputs, want_inputs);
  EXPECT_EQ(outputs, want_outputs);
  ASSERT_EQ(summary["skipped"].size(), 1u);
  EXPECT_EQ(exact(summary["skipped"][0], "input"), "in/fifo\xfe.dcc");

  // index.json: one entry per folder, each naming its folder and input
  // exactly; what lies below it is that folder and names that are UTF-8.
  const json index = json::parse(read_text(w.path / "out/index.json"));
  ASSERT_EQ(index["files"].size(), names.size());
  std::set<std::string> folders, paths;
  for (const json &e : index["files"]) {
    const std::string folder = exact(e, "folder");
    folders.insert(folder);
    paths.insert(exact(e, "path"));
    const std::string readable = e["folder"];
    for (const std::string &below : {e["report"].get<std::string>(), e["sheet"]["image"].get<std::string>(),
                                    e["gifs"][0].get<std::string>()}) {
      ASSERT_EQ(below.compare(0, readable.size() + 1, readable + "/"), 0) << below;
      EXPECT_TRUE(fs::is_regular_file(w.path / "out" / (folder + below.substr(readable.size())))) << below;
    }
  }
  EXPECT_EQ(folders.size(), names.size());
  EXPECT_EQ(paths, want_inputs);
}

}  // namespace
}  // namespace batch_test
