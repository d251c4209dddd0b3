// kovrast-batch's index.json, read back with nlohmann's parser: a failed
// file's figures only where its report read them, its whole error text and
// the links of every entry; and an index that a later run keeps current.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "batch_support.h"

namespace batch_test {
namespace {

using nlohmann::json;

json read_index(const fs::path &out) {
  const json index = json::parse(read_text(out / "index.json"));
  EXPECT_EQ(index["app"], "kovrast-batch");
  return index;
}

const json &entry(const json &index, const std::string &folder) {
  for (const json &e : index["files"])
    if (e["folder"] == folder) return e;
  static const json none;
  ADD_FAILURE() << "no entry " << folder;
  return none;
}

TEST(BatchIndex, FailedFilesCarryOnlyTheFiguresTheirReportsRead) {
  scratch w;
  write_file(w.path / "act1.dat", palette_bytes());
  write_file(w.path / "in/walk.dcc", encode(animation(2, 3)));
  std::vector<uint8_t> cut = encode(animation(2, 3));
  cut.resize(40);  // the header whole, the directions not
  write_file(w.path / "in/cut.dcc", cut);
  write_text(w.path / "in/garbage.dcc", "garbage");  // 114 directions: refused inside the header
  write_file(w.path / "in/short.dcc", std::vector<uint8_t>(cut.begin(), cut.begin() + 5));  // cut in frames_per_dir
  const run_result r = batch({"-q", "--index", "--gif", "-o", "out", "in"}, w.path);
  ASSERT_EQ(r.status, 1) << r.out << r.err;
  const json index = read_index(w.path / "out");

  const json &walk = entry(index, "walk");
  EXPECT_EQ(walk["status"], "converted");
  EXPECT_EQ(walk["directions"], 2);
  EXPECT_EQ(walk["frames"], 6);
  EXPECT_TRUE(walk["box"].is_object());
  EXPECT_EQ(walk["error"], "");
  EXPECT_EQ(walk["report"], "walk/report.txt");
  EXPECT_EQ(walk["gifs"], json::array({"walk/d00.gif", "walk/d01.gif"}));

  const json &cut_entry = entry(index, "cut");
  EXPECT_EQ(cut_entry["status"], "failed");
  EXPECT_EQ(cut_entry["directions"], 2);
  EXPECT_EQ(cut_entry["frames"], 6);
  EXPECT_TRUE(cut_entry["box"].is_null()) << "the file's box is finished only when every direction is";
  EXPECT_EQ(cut_entry["error"], cut_entry["message"]);
  EXPECT_EQ(cut_entry["report"], "cut/report.txt");
  EXPECT_EQ(cut_entry["gifs"], json::array());

  for (const char *folder : {"garbage", "short"}) {
    SCOPED_TRACE(folder);
    const json &e = entry(index, folder);
    EXPECT_EQ(e["status"], "failed");
    EXPECT_TRUE(e["directions"].is_null()) << e.dump();
    EXPECT_TRUE(e["frames"].is_null()) << e.dump();
    EXPECT_TRUE(e["box"].is_null()) << e.dump();
    EXPECT_NE(e["message"], "");
    EXPECT_EQ(e["error"], e["message"]);
  }
  for (const json &e : index["files"]) {
    if (!e["report"].is_null()) {
      EXPECT_TRUE(fs::is_regular_file(w.path / "out" / e["report"].get<std::string>()));
    }
    for (const json &gif : e["gifs"]) EXPECT_TRUE(fs::is_regular_file(w.path / "out" / gif.get<std::string>()));
  }
}

TEST(BatchIndex, ALaterRunKeepsTheIndexCurrent) {
  scratch w;
  write_file(w.path / "act1.dat", palette_bytes());
  write_file(w.path / "in/walk.dcc", encode(animation(2, 3)));
  ASSERT_EQ(batch({"-q", "--index", "-o", "out", "in"}, w.path).status, 0);
  ASSERT_TRUE(fs::exists(w.path / "out/walk/sheet.png"));
  EXPECT_TRUE(read_index(w.path / "out")["files"][0]["sheet"].is_object());

  // --force without --sheet removes the sheet: the index no longer names it.
  ASSERT_EQ(batch({"-q", "--force", "-o", "out", "in"}, w.path).status, 0);
  EXPECT_FALSE(fs::exists(w.path / "out/walk/sheet.png"));
  EXPECT_TRUE(read_index(w.path / "out")["files"][0]["sheet"].is_null());
  EXPECT_EQ(read_text(w.path / "out/index.html").find("walk/sheet.png"), std::string::npos);

  // A file added by a later run without --index is in the index too.
  write_file(w.path / "more/run.dcc", encode(animation(1, 2)));
  ASSERT_EQ(batch({"-q", "-o", "out", "more"}, w.path).status, 0);
  EXPECT_EQ(read_index(w.path / "out")["files"].size(), 2u);

  // An output tree that never had an index gets none.
  ASSERT_EQ(batch({"-q", "-o", "plain", "in"}, w.path).status, 0);
  EXPECT_FALSE(fs::exists(w.path / "plain/index.json"));
  EXPECT_FALSE(fs::exists(w.path / "plain/index.html"));
}

TEST(BatchIndex, AnEarlierReportIsReadWithinACapAndOnlyKovrastsIsConverted) {
  scratch w;
  write_file(w.path / "act1.dat", palette_bytes());
  write_file(w.path / "in/walk.dcc", encode(animation(1, 2)));
  write_text(w.path / "out/garbage/report.txt", "garbage");
  fs::create_directories(w.path / "out/huge");
  write_text(w.path / "out/huge/report.txt", "");
  fs::resize_file(w.path / "out/huge/report.txt", uintmax_t{1} << 30);  // 1 GiB, sparse
  long peak_kib = 0;
  const run_result r = batch_measured({"-q", "--index", "-o", "out", "in"}, w.path, &peak_kib);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_LT(peak_kib, 256 * 1024) << "the 1 GiB report is not read whole";
  const json index = read_index(w.path / "out");
  EXPECT_EQ(entry(index, "walk")["status"], "converted");
  for (const char *folder : {"garbage", "huge"}) {
    SCOPED_TRACE(folder);
    const json &e = entry(index, folder);
    EXPECT_EQ(e["status"], "failed");
    EXPECT_EQ(e["message"], "report.txt is not a whole report of kovrast's");
    EXPECT_TRUE(e["sheet"].is_null());
  }
}

}  // namespace
}  // namespace batch_test
