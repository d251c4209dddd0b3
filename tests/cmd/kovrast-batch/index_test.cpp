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

// Parsing throws on malformed JSON, which fails the calling test. The returned object should be
// kept const: operator[] on a non-const json would add a missing key as null, and a null check
// could then pass on a member never written.
json read_index(const fs::path &out) {
  const json index = json::parse(read_text(out / "index.json"));
  EXPECT_EQ(index["app"], "kovrast-batch");
  return index;
}

// Finds an entry by its folder with a linear search, so tests need not rely on the order of the
// files. The reference points into the index passed in, which must outlive it; hence each test
// holds the index in a variable first.
const json &entry(const json &index, const std::string &folder) {
  for (const json &e : index["files"])
    if (e["folder"] == folder) return e;
  // Static so that the reference returned for an absent folder stays valid. It is null, so looking
  // up a member of it by name throws and ends the test after the failure is recorded.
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
  // The 114 is the ASCII code of the third byte, 'r'.
  write_text(w.path / "in/garbage.dcc", "garbage");  // 114 directions: refused inside the header
  write_file(w.path / "in/short.dcc", std::vector<uint8_t>(cut.begin(), cut.begin() + 5));  // cut in frames_per_dir
  const run_result r = batch({"-q", "--index", "--gif", "-o", "out", "in"}, w.path);
  // One converted file among three failed ones still gives status 1, and the index is written all
  // the same.
  ASSERT_EQ(r.status, 1) << r.out << r.err;
  const json index = read_index(w.path / "out");

  const json &walk = entry(index, "walk");
  EXPECT_EQ(walk["status"], "converted");
  EXPECT_EQ(walk["directions"], 2);
  // Frames are counted over all directions: 2 directions of 3 frames make 6.
  EXPECT_EQ(walk["frames"], 6);
  EXPECT_TRUE(walk["box"].is_object());
  EXPECT_EQ(walk["error"], "");
  EXPECT_EQ(walk["report"], "walk/report.txt");
  // One GIF per direction, not per frame, with paths relative to the output folder.
  EXPECT_EQ(walk["gifs"], json::array({"walk/d00.gif", "walk/d01.gif"}));

  const json &cut_entry = entry(index, "cut");
  EXPECT_EQ(cut_entry["status"], "failed");
  EXPECT_EQ(cut_entry["directions"], 2);
  EXPECT_EQ(cut_entry["frames"], 6);
  EXPECT_TRUE(cut_entry["box"].is_null()) << "the file's box is finished only when every direction is";
  // The message is the first line of the error text, so the two are equal when the error has no
  // context lines.
  EXPECT_EQ(cut_entry["error"], cut_entry["message"]);
  EXPECT_EQ(cut_entry["report"], "cut/report.txt");
  EXPECT_EQ(cut_entry["gifs"], json::array());

  for (const char *folder : {"garbage", "short"}) {
    SCOPED_TRACE(folder);
    const json &e = entry(index, folder);
    EXPECT_EQ(e["status"], "failed");
    // Null tells a figure that was never read from a real count of 0.
    EXPECT_TRUE(e["directions"].is_null()) << e.dump();
    EXPECT_TRUE(e["frames"].is_null()) << e.dump();
    EXPECT_TRUE(e["box"].is_null()) << e.dump();
    EXPECT_NE(e["message"], "");
    EXPECT_EQ(e["error"], e["message"]);
  }
  // Whichever entries name a report or GIFs, each path must lead to a file when joined to the
  // output folder.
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
  // The sheet comes with --index alone; no --sheet was given.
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
  // The folder "more" does not hold walk.dcc, so the second entry is walk's, kept from the earlier
  // runs.
  EXPECT_EQ(read_index(w.path / "out")["files"].size(), 2u);

  // An output tree that never had an index gets none.
  ASSERT_EQ(batch({"-q", "-o", "plain", "in"}, w.path).status, 0);
  EXPECT_FALSE(fs::exists(w.path / "plain/index.json"));
  EXPECT_FALSE(fs::exists(w.path / "plain/index.html"));
}

// The folders of earlier runs, read from their reports alone: a failure's
// whole error text and the header's figures, and a report cut short.
TEST(BatchIndex, AnEarlierFolderIsWhatItsReportTells) {
  scratch w;
  write_file(w.path / "act1.dat", palette_bytes());
  write_file(w.path / "in/walk.dcc", encode(animation(2, 3)));
  std::vector<uint8_t> cut = encode(animation(2, 3));
  // Losing one byte keeps the header whole, so the figures are known although decoding fails.
  cut.resize(cut.size() - 1);  // the last direction's bits cut short
  write_file(w.path / "in/cut.dcc", cut);
  // Run without --index, so that the later run has no index to draw on and must read the reports.
  ASSERT_EQ(batch({"-q", "-o", "out", "in"}, w.path).status, 1);
  const std::string walk_report = read_text(w.path / "out/walk/report.txt");
  write_text(w.path / "out/halfway/report.txt", walk_report.substr(0, walk_report.size() / 2));
  const std::string cut_report = read_text(w.path / "out/cut/report.txt");
  // The marker is 15 characters long, counting both line ends, so the text starts just after it.
  std::string error_text = cut_report.substr(cut_report.rfind("\ndcc_error[] :\n") + 15);
  while (!error_text.empty() && error_text.back() == '\n') error_text.pop_back();
  // With a single line, message and error would be equal and the cut case could not tell them
  // apart.
  ASSERT_NE(error_text.find('\n'), std::string::npos) << "a message and its context: " << error_text;

  write_file(w.path / "more/run.dcc", encode(animation(1, 2)));
  // Status 0 although the index lists failed folders: only the files of this run count.
  ASSERT_EQ(batch({"-q", "--index", "-o", "out", "more"}, w.path).status, 0);
  const json index = read_index(w.path / "out");
  struct earlier {
    const char *folder, *status;
    std::string message, error;
  };
  const earlier cases[] = {
      {"walk", "converted", "", ""},
      {"cut", "failed", error_text.substr(0, error_text.find('\n')), error_text},
      {"halfway", "failed", "report.txt is not a whole report of kovrast's", "report.txt is not a whole report of kovrast's"},
  };
  for (const earlier &c : cases) {
    SCOPED_TRACE(c.folder);
    const json &e = entry(index, c.folder);
    // The input's path is null for a folder known by its report alone, even though in/walk.dcc
    // still exists.
    EXPECT_TRUE(e["path"].is_null());
    EXPECT_EQ(e["status"], c.status);
    EXPECT_EQ(e["message"], c.message);
    EXPECT_EQ(e["error"], c.error);
    // Holds for halfway too: the first half of walk's report already tells the header's figures.
    EXPECT_EQ(e["directions"], 2);
    EXPECT_EQ(e["frames"], 6);
    EXPECT_EQ(e["box"].is_object(), std::string(c.status) == "converted") << e.dump();
  }
}

TEST(BatchIndex, AnEarlierReportIsReadWithinACapAndOnlyKovrastsIsConverted) {
  scratch w;
  write_file(w.path / "act1.dat", palette_bytes());
  write_file(w.path / "in/walk.dcc", encode(animation(1, 2)));
  write_text(w.path / "out/garbage/report.txt", "garbage");
  fs::create_directories(w.path / "out/huge");
  // Created empty first because resize_file needs an existing file; growing it then fills it with
  // zero bytes.
  write_text(w.path / "out/huge/report.txt", "");
  fs::resize_file(w.path / "out/huge/report.txt", uintmax_t{1} << 30);  // 1 GiB, sparse
  long peak_kib = 0;
  const run_result r = batch_measured({"-q", "--index", "-o", "out", "in"}, w.path, &peak_kib);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // The limit is 256 MiB in KiB, a quarter of the report's size, so loading it whole would exceed
  // it.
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
