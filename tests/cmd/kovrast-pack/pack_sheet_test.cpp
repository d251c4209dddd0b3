// kovrast-pack on a folder whose frames are given by kovrast-batch's sheet
// (sheet.png + sheet.json): the untouched sheet packs the same file as the
// frame images, in any of the colour types an editor may save it in; an edit
// painted in a cell comes back through the decoder; what does not fit the
// report is refused naming it, and what would be lost is told.
#include <gtest/gtest.h>

#include <png.h>

#include <nlohmann/json.hpp>

#include "image_readers.h"
#include "unpacked_folders.h"

namespace {

using namespace pack_test;
using json = nlohmann::json;

run_result pack(const std::vector<std::string> &args, const fs::path &cwd) { return run(KOVRAST_PACK_EXE, args, cwd); }

// The writer's small animation converted by kovrast-batch --sheet with
// `options` into `dir`/out/anim: the frame images, sheet.png and sheet.json.
fs::path sheet_folder(const fs::path &dir, const std::vector<std::string> &options = {}) {
  // The animation has two directions of four frames, so the names run from d00-f000 to d01-f003;
  // the tests below use names from that range, and d02-f000 as one past it. Checks here are
  // EXPECT, not ASSERT, because a function that returns a value can't hold a fatal gtest
  // assertion. A failure is recorded and the calling test still goes on.
  std::vector<uint8_t> bytes;
  std::string error;
  EXPECT_TRUE(dcc_encode(small_animation(2, 4), &bytes, &error)) << error;
  write_file(dir / "anim.dcc", bytes);
  write_file(dir / "act1.dat", palette_bytes(test_palette()));
  std::vector<std::string> args = {"-q", "-o", "out", "--sheet"};
  // The extra options go between --sheet and the file name, so an option with a value, such as
  // "--extrude" "2", stays in one piece.
  args.insert(args.end(), options.begin(), options.end());
  args.push_back("anim.dcc");
  const run_result r = run(KOVRAST_BATCH_EXE, args, dir);
  EXPECT_EQ(r.status, 0) << r.err;
  return dir / "out" / "anim";
}

// An editable copy of a sheet. Tests change `indexes`, row by row from the top; `layout.rows`
// stays empty until write_sheet builds it from them. at() checks no bounds, so the caller keeps 0
// <= x < width and 0 <= y < height.
struct sheet_png {
  png_layout layout;
  std::vector<uint8_t> indexes;  // as read, an index a pixel
  uint8_t &at(int x, int y) { return indexes[static_cast<size_t>(y) * static_cast<size_t>(layout.width) + x]; }
};

sheet_png read_sheet(const fs::path &path) {
  const test::png_read read = test::read_png(path.string());
  EXPECT_TRUE(read.ok) << read.error;
  EXPECT_EQ(read.colour_type, PNG_COLOR_TYPE_PALETTE);
  sheet_png sheet;
  sheet.layout.width = static_cast<int>(read.width), sheet.layout.height = static_cast<int>(read.height);
  sheet.layout.colour_type = PNG_COLOR_TYPE_PALETTE;
  // The palette comes as bytes, three to a colour. Testing i + 2 against the size drops an
  // incomplete last triple and holds for an empty palette, where size() - 2 would wrap round.
  for (size_t i = 0; i + 2 < read.palette.size(); i += 3)
    sheet.layout.palette.push_back({read.palette[i], read.palette[i + 1], read.palette[i + 2]});
  sheet.layout.palette_alpha = read.alpha;
  sheet.indexes = read.pixels;
  return sheet;
}

// The sheet written back indexed as it was, or as RGBA of its palette's
// colours (alpha 0 where the index is transparent).
void write_sheet(const fs::path &path, sheet_png sheet, bool rgba = false) {
  // The sheet was taken by value, so clearing rows and palette through `l` leaves the caller's
  // copy as it was and it can be edited or written again.
  png_layout &l = sheet.layout;
  l.rows.clear();
  for (int y = 0; y < l.height; ++y) {
    std::vector<uint8_t> row;
    for (int x = 0; x < l.width; ++x) {
      const uint8_t i = sheet.at(x, y);
      if (!rgba) {
        row.push_back(i);
        continue;
      }
      const rgb8 c = l.palette[i];
      // The alpha list may be shorter than the palette, and an index past its end is opaque. With
      // a single entry 0, index 0 gets alpha 0 and index 5 gets 255.
      const uint8_t alpha = i < l.palette_alpha.size() ? l.palette_alpha[i] : 255;
      row.insert(row.end(), {c.r, c.g, c.b, alpha});
    }
    l.rows.push_back(row);
  }
  // This waits until the loop is done, since the loop still looks colours up in the palette. The
  // commas keep all three changes under the one condition.
  if (rgba) l.colour_type = PNG_COLOR_TYPE_RGB_ALPHA, l.palette.clear(), l.palette_alpha.clear();
  ASSERT_TRUE(write_png(path, l));
}

json read_json(const fs::path &path) { return json::parse(read_text(path)); }
void write_json(const fs::path &path, const json &j) { write_text(path, j.dump(1)); }

// images_in gives back a finished list, so the folder is not being walked while files go from it.
// The sheet and the other files stay, as the default extension it looks for is .pcx.
void remove_frame_images(const fs::path &folder) {
  for (const std::string &name : images_in(folder)) fs::remove(folder / name);
}

// Packs `folder` into `out` and gives the bytes written, with status and messages left in *r. A
// run that fails gives an empty vector, so callers can compare the result with a file's bytes or
// test it with empty() without looking at the status first.
std::vector<uint8_t> packed(const fs::path &folder, const std::vector<std::string> &options, const fs::path &out,
                            run_result *r) {
  std::vector<std::string> args = options;
  args.insert(args.end(), {folder.string(), out.string()});
  *r = pack(args, folder.parent_path());
  return r->status == 0 ? read_file(out) : std::vector<uint8_t>();
}

struct layout_case {
  const char *name;
  std::vector<std::string> batch_options;
};

class SheetLayouts : public ::testing::TestWithParam<layout_case> {};

// One folder is packed four times, and the order matters: the frame images must still be there for
// the reference file, the sheet is then overwritten as RGBA, and the images are removed last.
TEST_P(SheetLayouts, TheUntouchedSheetPacksTheFileOfTheFrameImages) {
  temp_dir dir;
  const fs::path folder = sheet_folder(dir.path, GetParam().batch_options);
  run_result r;
  const std::vector<uint8_t> from_images = packed(folder, {}, dir.path / "images.dcc", &r);
  ASSERT_EQ(r.status, 0) << r.err;
  // A sheet just written along with the images must not set off the message about a sheet modified
  // after them.
  EXPECT_EQ(r.err.find("sheet.png"), std::string::npos) << r.err;
  const std::vector<uint8_t> from_sheet = packed(folder, {"--from-sheet"}, dir.path / "sheet.dcc", &r);
  ASSERT_EQ(r.status, 0) << r.err;
  // In the extruded layout there are drawn pixels around the cells, the copies of their edges.
  // They must not be counted as stray ones.
  EXPECT_EQ(r.err.find("outside every cell"), std::string::npos) << r.err;
  EXPECT_EQ(from_sheet, from_images);

  // Saved as RGBA by an editor: its colours are matched to the palette.
  write_sheet(folder / "sheet.png", read_sheet(folder / "sheet.png"), true);
  EXPECT_EQ(packed(folder, {"--from-sheet"}, dir.path / "rgba.dcc", &r), from_images) << r.err;

  // Without frame images, the sheet is read without being asked for.
  remove_frame_images(folder);
  // The sheet in the folder is still the RGBA one written above, so this run covers colour
  // matching as well as the choice of the sheet without the option.
  EXPECT_EQ(packed(folder, {}, dir.path / "alone.dcc", &r), from_images) << r.err;
}

// The options of WrappedRows are also those of the test of several pages below, which asserts that
// they give a sheet-1.json, so this case goes over more than one page too. The case name becomes
// the end of the test name, which is why it has no spaces or dashes.
INSTANTIATE_TEST_SUITE_P(PackSheet, SheetLayouts,
                         ::testing::Values(layout_case{"Padded", {}},
                                           layout_case{"Extruded", {"--extrude", "2", "--padding", "0"}},
                                           layout_case{"WrappedRows", {"--max-size", "40", "--padding", "3"}},
                                           layout_case{"Pages", {"--max-size", "24", "--padding", "1"}}),
                         [](const ::testing::TestParamInfo<layout_case> &info) { return info.param.name; });

TEST(PackSheet, AnEditPaintedInACellComesBackInItsFrame) {
  temp_dir dir;
  const fs::path folder = sheet_folder(dir.path);
  const json cells = read_json(folder / "sheet.json")["frames"];
  // `cell` refers into `cells`, which must outlive it. Both are const, and operator[] on a const
  // json can't add a missing key, so the frame has to be in the sheet.
  const json &cell = cells["d01-f002"];
  ASSERT_TRUE(cell["trimmed"].get<bool>());  // so that its place in the frame is not its cell's
  // At least one offset is above 0. Were both 0, a decoder result with the pixel put at the
  // frame's corner would pass by chance.
  ASSERT_GT(cell["spriteSourceSize"]["x"].get<int>() + cell["spriteSourceSize"]["y"].get<int>(), 0);
  sheet_png sheet = read_sheet(folder / "sheet.png");
  const int x = cell["frame"]["x"], y = cell["frame"]["y"];
  // The new value differs from the old whatever that was: 9 becomes 10, anything else becomes 9.
  // Painting the same value would make the test prove nothing.
  const uint8_t painted = sheet.at(x, y) == 9 ? 10 : 9;
  sheet.at(x, y) = painted;
  write_sheet(folder / "sheet.png", sheet);

  run_result r;
  ASSERT_FALSE(packed(folder, {"--from-sheet"}, dir.path / "edited.dcc", &r).empty()) << r.err;
  ASSERT_EQ(decode(dir.path / "edited.dcc", dir.path / "again"), "");
  // All frames are compared, not just the edited one, so an edit that leaks into another frame is
  // caught too.
  for (const std::string &name : images_in(folder)) {
    SCOPED_TRACE(name);
    const indexed_image before = load_pcx_indexes(folder / name), after = load_pcx_indexes(dir.path / "again" / name);
    ASSERT_EQ(after.width, before.width);
    ASSERT_EQ(after.height, before.height);
    indexed_image want = before;
    // The cell's first pixel lies at frame.x, frame.y on the sheet but at spriteSourceSize.x,
    // spriteSourceSize.y in the frame image, because the cell holds the trimmed part. With an
    // offset of (3, 2), the sheet's pixel (x, y) is expected at (3, 2).
    if (name == "d01-f002.pcx") want.at(cell["spriteSourceSize"]["x"], cell["spriteSourceSize"]["y"]) = painted;
    EXPECT_EQ(after.pixels, want.pixels);
  }
}

// `edit` is a plain function pointer, so a case can give a lambda only if it captures nothing.
// `said` is a part of the expected message, not the whole of it.
struct refusal_case {
  const char *name;
  void (*edit)(json *sheet);
  const char *said;
};

class SheetRefusals : public ::testing::TestWithParam<refusal_case> {};

TEST_P(SheetRefusals, AreToldNamingTheFrame) {
  temp_dir dir;
  const fs::path folder = sheet_folder(dir.path);
  json sheet = read_json(folder / "sheet.json");
  GetParam().edit(&sheet);
  write_json(folder / "sheet.json", sheet);
  run_result r;
  // The frame images are still in the folder, so the option is needed to have the sheet read at
  // all. The bytes returned are of no use here; status, message and the absence of an output file
  // are what count.
  packed(folder, {"--from-sheet"}, dir.path / "out.dcc", &r);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(GetParam().said), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir.path / "out.dcc"));
}

// Each case makes one change to a fresh sheet.json and leaves sheet.png alone. Some texts stop
// after a width, as in "frame 1 x", so that they don't depend on the height that follows. A wrong
// sheet size is told of sheet.png and names no frame.
INSTANTIATE_TEST_SUITE_P(
    PackSheet, SheetRefusals,
    ::testing::Values(
        refusal_case{"FrameMissing", [](json *s) { (*s)["frames"].erase("d00-f001"); },
                     "sheet.json: d00-f001: missing: no cell of the frame"},
        refusal_case{"CellNarrowed", [](json *s) { (*s)["frames"]["d01-f003"]["frame"]["w"] = 1; },
                     "sheet.json: d01-f003: the cell's size changed: frame 1 x"},
        refusal_case{"OtherDirectionBox", [](json *s) { (*s)["frames"]["d00-f000"]["sourceSize"]["w"] = 999; },
                     "sheet.json: d00-f000: sourceSize 999 x"},
        refusal_case{"CellOfNoFrame", [](json *s) { (*s)["frames"]["d02-f000"] = (*s)["frames"]["d00-f000"]; },
                     "sheet.json: d02-f000: a cell of no frame of the report with images"},
        refusal_case{"SheetSizeChanged", [](json *s) { (*s)["meta"]["size"]["w"] = 5000; },
                     "sheet.png: the sheet is "},
        refusal_case{"CellOffTheSheet", [](json *s) { (*s)["frames"]["d00-f002"]["frame"]["x"] = 100000; },
                     "sheet.json: d00-f002: the cell lies outside the sheet"}),
    [](const ::testing::TestParamInfo<refusal_case> &info) { return info.param.name; });

TEST(PackSheet, PixelsDrawnOutsideEveryCellAreToldAndLeft) {
  temp_dir dir;
  const fs::path folder = sheet_folder(dir.path);
  run_result r;
  const std::vector<uint8_t> untouched = packed(folder, {"--from-sheet"}, dir.path / "untouched.dcc", &r);
  sheet_png sheet = read_sheet(folder / "sheet.png");
  ASSERT_EQ(sheet.at(0, 0), 0);  // the padding
  // The two opposite corners: the count must be 2, and the first in reading order is (0, 0).
  sheet.at(0, 0) = 7, sheet.at(sheet.layout.width - 1, sheet.layout.height - 1) = 7;
  write_sheet(folder / "sheet.png", sheet);
  EXPECT_EQ(packed(folder, {"--from-sheet"}, dir.path / "painted.dcc", &r), untouched);
  EXPECT_NE(r.err.find("sheet.png: 2 drawn pixels outside every cell of sheet.json, the first at (0, 0); not read"),
            std::string::npos)
      << r.err;
}

// Told only where it would lose an edit: a sheet that kovrast-batch wrote
// after the images holds the same frames (the round trip above checks that
// nothing is said of it).
// Beyond the copies of the edges that extrusion puts around a cell, the
// padding is outside it.
TEST(PackSheet, PixelsDrawnPastTheExtrusionAreTold) {
  temp_dir dir;
  const fs::path folder = sheet_folder(dir.path, {"--extrude", "2", "--padding", "2"});
  // The cell is copied, not bound by reference, because the json it comes from is a temporary that
  // is gone at the end of the statement.
  const json cell = read_json(folder / "sheet.json")["frames"]["d00-f001"];
  const int x = cell["frame"]["x"], y = cell["frame"]["y"];
  sheet_png sheet = read_sheet(folder / "sheet.png");
  // With two pixels of extrusion the copies of the left edge are at x - 2 and x - 1, so x - 3 is
  // the nearest column of padding. For a cell at x = 10 that is column 7, with the copies in 8 and
  // 9.
  ASSERT_EQ(sheet.at(x - 3, y), 0);
  // The stray pixel takes the colour of the cell's own corner, so it looks like one more extruded
  // copy and has to be told by its place. Where the corner is 0, which would not count as drawn, 7
  // is used.
  sheet.at(x - 3, y) = sheet.at(x, y) == 0 ? 7 : sheet.at(x, y);
  write_sheet(folder / "sheet.png", sheet);
  run_result r;
  ASSERT_FALSE(packed(folder, {"--from-sheet"}, dir.path / "painted.dcc", &r).empty()) << r.err;
  EXPECT_NE(r.err.find("sheet.png: 1 drawn pixel outside every cell of sheet.json, the first at (" +
                       std::to_string(x - 3) + ", " + std::to_string(y) + "); not read"),
            std::string::npos)
      << r.err;
}

TEST(PackSheet, ASheetEditedAfterTheFrameImagesIsToldAndTheImagesRead) {
  temp_dir dir;
  const fs::path folder = sheet_folder(dir.path);
  sheet_png sheet = read_sheet(folder / "sheet.png");
  const json cell = read_json(folder / "sheet.json")["frames"]["d00-f000"];
  const int x = cell["frame"]["x"], y = cell["frame"]["y"];
  sheet.at(x, y) = sheet.at(x, y) == 9 ? 10 : 9;
  write_sheet(folder / "sheet.png", sheet);
  const fs::file_time_type images_time = fs::last_write_time(folder / "d00-f000.pcx");
  run_result r;
  // The time is set by hand because write_sheet has just made the sheet the newer file. Ten
  // seconds either way is well beyond the coarseness of file times.
  fs::last_write_time(folder / "sheet.png", images_time - std::chrono::seconds(10));
  const std::vector<uint8_t> older = packed(folder, {}, dir.path / "older.dcc", &r);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("sheet.png"), std::string::npos) << r.err;

  // Nothing but the time changes from the run above: the edit was there then too, and went
  // unmentioned because the sheet was older.
  fs::last_write_time(folder / "sheet.png", images_time + std::chrono::seconds(10));
  EXPECT_EQ(packed(folder, {}, dir.path / "newer.dcc", &r), older);
  EXPECT_NE(r.err.find("sheet.png: modified after the frame images and differs from them (first at d00-f000); the "
                       "frame images are read (--from-sheet reads the sheet)"),
            std::string::npos)
      << r.err;
  EXPECT_NE(packed(folder, {"--from-sheet"}, dir.path / "edited.dcc", &r), older) << r.err;
}

// A sheet of several pages: each page's cells come back from its own image,
// an edit on a later page is told and read as one on the first; a list of
// pages that names what is not a page, or a frame on two pages, is refused.
TEST(PackSheet, EveryPageOfASheetIsReadAndAnEditOnALaterPageComesBack) {
  temp_dir dir;
  const fs::path folder = sheet_folder(dir.path, {"--max-size", "40", "--padding", "3"});
  ASSERT_TRUE(fs::exists(folder / "sheet-1.json"));
  const json later = read_json(folder / "sheet-1.json")["frames"];
  ASSERT_FALSE(later.empty());
  // The frame is picked from whatever the second page holds, so the test doesn't depend on how the
  // cells are shared out. json keeps its keys sorted, so this is the page's lowest name.
  const std::string name = later.begin().key();
  const json &cell = later.begin().value();
  // The frame must be missing from the first page, or adding its cell there further down would not
  // make a second one.
  ASSERT_FALSE(read_json(folder / "sheet.json")["frames"].contains(name));

  run_result r;
  const std::vector<uint8_t> from_images = packed(folder, {}, dir.path / "images.dcc", &r);
  sheet_png sheet = read_sheet(folder / "sheet-1.png");
  const int x = cell["frame"]["x"], y = cell["frame"]["y"];
  const uint8_t painted = sheet.at(x, y) == 9 ? 10 : 9;
  sheet.at(x, y) = painted;
  sheet.at(0, 0) = 7;  // outside every cell
  write_sheet(folder / "sheet-1.png", sheet);
  // Only this page is made newer. The message must then name sheet-1.png, and the frame edited on
  // it as the first that differs.
  fs::last_write_time(folder / "sheet-1.png", fs::last_write_time(folder / "d00-f000.pcx") + std::chrono::seconds(10));
  EXPECT_EQ(packed(folder, {}, dir.path / "newer.dcc", &r), from_images);
  EXPECT_NE(r.err.find("sheet-1.png: modified after the frame images and differs from them (first at " + name + ")"),
            std::string::npos)
      << r.err;

  ASSERT_FALSE(packed(folder, {"--from-sheet"}, dir.path / "edited.dcc", &r).empty()) << r.err;
  // The position is counted on the page's own image, while the cells are spoken of as those of
  // sheet.json, the name that stands for the whole sheet.
  EXPECT_NE(r.err.find("sheet-1.png: 1 drawn pixel outside every cell of sheet.json, the first at (0, 0)"),
            std::string::npos)
      << r.err;
  ASSERT_EQ(decode(dir.path / "edited.dcc", dir.path / "again"), "");
  const indexed_image before = load_pcx_indexes(folder / (name + ".pcx"));
  const indexed_image after = load_pcx_indexes(dir.path / "again" / (name + ".pcx"));
  indexed_image want = before;
  want.at(cell["spriteSourceSize"]["x"], cell["spriteSourceSize"]["y"]) = painted;
  EXPECT_EQ(after.pixels, want.pixels);

  const json first = read_json(folder / "sheet.json");
  // Each lambda is called at once and changes its own copy of `first`, so the changes don't add
  // up. Expected texts that begin with ": " leave out the file name before it. In the last case
  // sheet-1.json is still in the folder, but with the list gone its frames count as missing.
  const std::pair<json, std::string> refusals[] = {
      {[&] { json s = first; s["meta"]["related_multi_packs"] = {"../sheet-1.json"}; return s; }(),
       "sheet.json: \"related_multi_packs\": ../sheet-1.json is not a further page's name (sheet-1.json, sheet-2.json"},
      {[&] { json s = first; s["meta"]["related_multi_packs"] = {"sheet-1.json", "sheet-1.json"}; return s; }(),
       "sheet.json: \"related_multi_packs\": sheet-1.json twice"},
      {[&] { json s = first; s["frames"][name] = cell; return s; }(),
       ": " + name + ": a second cell of the frame, the first in sheet.json"},
      {[&] { json s = first; s["meta"].erase("related_multi_packs"); return s; }(),
       ": " + name + ": missing: no cell of the frame"},
  };
  for (const auto &[edited, said] : refusals) {
    SCOPED_TRACE(said);
    // sheet.json is written anew as a whole on each turn, which undoes the change of the turn
    // before. The page images and sheet-1.json stay as they are.
    write_json(folder / "sheet.json", edited);
    packed(folder, {"--from-sheet"}, dir.path / "refused.dcc", &r);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(said), std::string::npos) << r.err;
  }
}

}  // namespace
