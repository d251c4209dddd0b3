// kovrast-batch run on DCC files made by the project's writer, in scratch
// folders: the output tree, refusals, --force, the exports read back with
// libpng, giflib and Allegro's PCX reader, failing files, the environment,
// the summary, the progress line and the exit status.
#include <gtest/gtest.h>
#include <gif_lib.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "batch_support.h"
#include "sheet_layout.h"
#include "json_text.h"
#include "image_readers.h"
#include "inputs.h"
#include "output_names.h"
#include "output_folder.h"
#include "pcx_file.h"

namespace batch_test {
namespace {

// A scratch folder with the test palette as act1.dat.
struct workspace : scratch {
  // The tests run the batch in this folder, mostly without --palette, so act1.dat here is the
  // palette those runs pick up. UsageErrorsRunNothing removes it to see a run refused.
  workspace() { write_file(path / "act1.dat", palette_bytes()); }
  void dcc(const std::string &relative, const dcc_enc_file &file) const { write_file(path / relative, encode(file)); }
};

// Direction by direction, so frame f of direction d is at d * frames + f, which the export test
// relies on to pick a file.
std::vector<std::string> frame_names(int directions, int frames, const std::string &ext) {
  std::vector<std::string> names;
  char name[32];
  for (int d = 0; d < directions; ++d)
    for (int f = 0; f < frames; ++f) {
      snprintf(name, sizeof name, "d%02i-f%03i.%s", d, f, ext.c_str());
      names.push_back(name);
    }
  return names;
}

// The summary's line of totals, without the time it took.
std::string totals(const std::string &out) {
  // If the phrase is missing, find gives npos and the sum wraps to 14: the caller then compares
  // the first 14 characters of the output, and its EXPECT_EQ fails and shows them.
  const std::string end = " images written";
  return out.substr(0, out.find(end) + end.size());
}

// What a folder holds after kovrast alone: its palette, its report, the frames.
std::vector<std::string> kovrast_output(int directions, int frames) {
  // Sorted, because callers compare the list as it is with a folder's listing. For 1 direction of
  // 2 frames it has 4 names: act1.dat, two PCX images and report.txt.
  std::vector<std::string> names = frame_names(directions, frames, "pcx");
  names.push_back("act1.dat");
  names.push_back("report.txt");
  std::sort(names.begin(), names.end());
  return names;
}

TEST(Batch, OutputFoldersMirrorTheInputTree) {
  workspace w;
  w.dcc("in/a.dcc", animation(1, 2));
  w.dcc("in/a/inner.dcc", animation(2, 1));  // a folder beside the file of the same name
  w.dcc("in/sub/B.DCC", animation(2, 3));
  w.dcc("in/sub/deeper/c.Dcc", animation(1, 1));
  write_text(w.path / "in/sub/notes.txt", "not a DCC file");
  w.dcc("alone/solo.dcc", animation(3, 2));

  // A folder argument contributes the paths below it, a file argument just its own name:
  // in/sub/B.DCC goes to out/sub/B and alone/solo.dcc to out/solo.
  run_result r = batch({"-o", "out", "in", "alone/solo.dcc"}, w.path);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // Directions times frames, summed over the files: 2 + 2 + 6 + 1 + 6 = 17, with one PCX image for
  // each frame. notes.txt is not among the 5 files.
  EXPECT_EQ(totals(r.out), "5 of 5 files converted, 17 frames, 17 images written");
  EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << r.out;  // one line: no file failed

  struct expected { const char *folder; int directions, frames; };
  for (const expected &e : {expected{"a", 1, 2}, {"a/inner", 2, 1}, {"sub/B", 2, 3}, {"sub/deeper/c", 1, 1},
                            {"solo", 3, 2}}) {
    const fs::path folder = w.path / "out" / e.folder;
    // out/a also holds the folder inner, the output of another input, so this matches only because
    // file_names leaves folders out.
    EXPECT_EQ(file_names(folder), kovrast_output(e.directions, e.frames)) << e.folder;
    EXPECT_EQ(read_file(folder / "act1.dat"), palette_bytes()) << e.folder;
  }
  // Files count here too: neither "in" nor "alone" may appear as a level of its own, and nothing
  // may be written beside the three folders.
  std::vector<std::string> top;
  for (const auto &entry : fs::directory_iterator(w.path / "out")) top.push_back(entry.path().filename().string());
  std::sort(top.begin(), top.end());
  EXPECT_EQ(top, (std::vector<std::string>{"a", "solo", "sub"}));

  // report.txt is what kovrast prints for the file, run by hand in a folder with the palette.
  scratch by_hand;
  write_file(by_hand.path / "act1.dat", palette_bytes());
  // Built from w.path because kovrast runs in by_hand, where the relative path in/sub/B.DCC would
  // lead nowhere.
  const std::string source = (w.path / "in/sub/B.DCC").string();
  run_result direct = run(kovrast_path(), {source}, by_hand.path);
  ASSERT_EQ(direct.status, 0);
  EXPECT_EQ(read_text(w.path / "out/sub/B/report.txt"), direct.out);
}

// Three ways for two inputs to meet in one folder: files of the same name in two input folders,
// two files named directly whose extensions differ only in case, and a file found in a folder
// against one from another folder. The message must name the pair in the order of the arguments.
TEST(Batch, RefusesTwoFilesForOneFolderBeforeRunningAny) {
  struct refusal { std::vector<std::string> inputs; std::string first, second, folder; };
  const std::vector<refusal> cases = {
      {{"dupA", "dupB"}, "dupA/x.dcc", "dupB/x.dcc", "out/x/"},
      {{"dupA/x.dcc", "other/x.DCC"}, "dupA/x.dcc", "other/x.DCC", "out/x/"},
      {{"tree", "dupB"}, "tree/x.dcc", "dupB/x.dcc", "out/x/"},
  };
  for (const refusal &c : cases) {
    // A new workspace for each case, so that an out folder found at the end can only come from
    // this case's run.
    workspace w;
    w.dcc("dupA/x.dcc", animation(1, 1));
    w.dcc("dupB/x.dcc", animation(1, 2));
    w.dcc("other/x.DCC", animation(1, 1));
    w.dcc("tree/x.dcc", animation(1, 1));
    w.dcc("tree/y.dcc", animation(1, 1));
    std::vector<std::string> args = {"-o", "out"};
    args.insert(args.end(), c.inputs.begin(), c.inputs.end());
    run_result r = batch(args, w.path);
    EXPECT_EQ(r.status, 2) << c.first;
    EXPECT_EQ(lines_with(r.err, c.first + " and " + c.second + " would both be converted in " + c.folder).size(), 1u)
        << r.err;
    EXPECT_EQ(r.out, "");
    // tree/y.dcc collides with nothing, yet it must not be converted either: the clash has to be
    // found before the first conversion, while out does not exist.
    EXPECT_FALSE(fs::exists(w.path / "out")) << c.first;
  }
}

// The entries of a folder, files and folders, sorted.
std::vector<std::string> entries(const fs::path &folder) {
  std::vector<std::string> names;
  for (const auto &entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The runs below build on one another's output in out/a: a first conversion, a refusal, a forced
// run stopped by foreign files, a forced run whose conversion fails, and one that succeeds. Moving
// a step changes what the later ones find.
TEST(Batch, EarlierOutputIsRefusedUnlessForced) {
  workspace w;
  w.dcc("in/a.dcc", animation(1, 2));
  w.dcc("in/a/inner.dcc", animation(1, 1));
  // --png leaves two PNG frames in out/a that the later runs, without --png, don't write. Whether
  // they are still there tells if the earlier output was cleared.
  ASSERT_EQ(batch({"-o", "out", "--png", "in"}, w.path).status, 0);
  const std::string report = read_text(w.path / "out/a/report.txt");

  run_result refused = batch({"-o", "out", "in"}, w.path);
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(lines_with(refused.err, "out/a/ (of in/a.dcc) already holds output").size(), 1u) << refused.err;
  // out/a/inner holds output by now as well, but the advice to use --force is expected on a single
  // line.
  EXPECT_EQ(lines_with(refused.err, "--force").size(), 1u) << refused.err;
  EXPECT_TRUE(fs::exists(w.path / "out/a/d00-f000.png"));

  // --force touches no folder where one holds a file that is not its own.
  write_text(w.path / "out/a/notes.txt", "the modder's own");
  // This name begins like a frame's, so a check of the prefix and extension alone would take it
  // for the batch's own and let --force delete it.
  write_text(w.path / "out/a/d00-f000-edited.png", "the modder's own");
  run_result foreign = batch({"-o", "out", "--force", "in"}, w.path);
  EXPECT_EQ(foreign.status, 2);
  EXPECT_EQ(lines_with(foreign.err, "out/a/notes.txt (of in/a.dcc) is not kovrast-batch's output").size(), 1u)
      << foreign.err;
  EXPECT_EQ(lines_with(foreign.err, "out/a/d00-f000-edited.png (of in/a.dcc) is not").size(), 1u) << foreign.err;
  EXPECT_EQ(read_text(w.path / "out/a/notes.txt"), "the modder's own");
  EXPECT_TRUE(fs::exists(w.path / "out/a/d00-f000.png"));
  EXPECT_EQ(read_text(w.path / "out/a/report.txt"), report);
  // Both foreign files have to go, or the forced runs below would be refused before converting
  // anything.
  fs::remove(w.path / "out/a/notes.txt");
  fs::remove(w.path / "out/a/d00-f000-edited.png");

  // A conversion that fails keeps the earlier output whole.
  std::vector<uint8_t> cut = encode(animation(1, 2));
  cut.resize(cut.size() / 2);
  const std::vector<uint8_t> good = read_file(w.path / "in/a.dcc");
  write_file(w.path / "in/a.dcc", cut);
  const std::vector<uint8_t> image = read_file(w.path / "out/a/d00-f001.pcx");
  run_result failed = batch({"-o", "out", "--force", "in"}, w.path);
  // Status 1, not the 2 of the refusals above: the run went ahead and one of its files failed.
  EXPECT_EQ(failed.status, 1) << failed.out;
  EXPECT_EQ(lines_with(failed.out, "  in/a.dcc: ").size(), 1u) << failed.out;
  EXPECT_EQ(read_text(w.path / "out/a/report.txt"), report);
  EXPECT_EQ(read_file(w.path / "out/a/d00-f001.pcx"), image);
  EXPECT_TRUE(fs::exists(w.path / "out/a/d00-f000.png"));
  // 4 + 2 + 1 = 7 entries, so a leftover of the failed run, such as a temporary file, would show
  // up here as an eighth.
  EXPECT_EQ(entries(w.path / "out/a").size(), kovrast_output(1, 2).size() + 2 + 1);  // the PNGs, inner/

  // One that succeeds leaves this run's files alone; the folder of the file
  // inside it is its own and stays.
  write_file(w.path / "in/a.dcc", good);
  run_result forced = batch({"-o", "out", "--force", "in"}, w.path);
  EXPECT_EQ(forced.status, 0) << forced.err;
  // The two PNGs are missing from this list on purpose: a successful forced run has to remove the
  // earlier files it doesn't write again. The report equals the first one because the same DCC
  // bytes are back in place.
  std::vector<std::string> expected = kovrast_output(1, 2);
  expected.push_back("inner");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(entries(w.path / "out/a"), expected);
  EXPECT_EQ(read_text(w.path / "out/a/report.txt"), report);
  EXPECT_EQ(file_names(w.path / "out/a/inner"), kovrast_output(1, 1));
}

TEST(BatchParts, ForceReplacesTheNamesTheBatchWrites) {
  for (const char *name : {"act1.dat", "report.txt", "d00-f000.pcx", "d31-f255.png", "d07.gif", "sheet.png",
                           "sheet.json", "sheet-aseprite.json", "sprite_frames.tres", "sprite_frames_4.tres",
                           "index.html", "index.json", "report.txt.tmp-Ab3xYz", "d02-f010.pcx.tmp",
                           "sheet.png.tmp-000000", "sheet-1.png", "sheet-12.json", "sheet-9999.png",
                           "sheet-multiatlas.json", "sheet-3.json.tmp-q1w2e3"})
    EXPECT_TRUE(is_batch_output(name)) << name;
  for (const char *name : {"notes.txt", "d00-f000.PCX", "d0-f000.pcx", "d00-f000-edited.png", "d00-f000.png.bak",
                           "report.txt.tmp-AB", "report.txt.tmpx", ".tmp", "x.tmp-abcdef", "d00.gif.tmp-abcdefg",
                           "sheet.psd", "d1.gif", "act1.dat~", "sheet-aseprite.json~", "sheet-0.png", "sheet-01.png",
                           "sheet-.png", "sheet-1.gif", "sheet-1a.png", "sheet-10000.png", "sheet-1.png.bak"})
    EXPECT_FALSE(is_batch_output(name)) << name;
}

// sheet-aseprite.json is sheet.json with each frame keyed by its place in
// the order of the tags, so that a tag's from..to finds its frames by key.
TEST(Batch, TheAsepriteSheetKeysEachFrameByItsPlaceInTheTags) {
  workspace w;
  w.dcc("anim.dcc", animation(3, 2, {1}));  // direction 1 has no pixels
  run_result r = batch({"-q", "-o", "out", "--sheet", "anim.dcc"}, w.path);
  ASSERT_EQ(r.status, 0) << r.err;
  const json named = json::parse(read_text(w.path / "out/anim/sheet.json"));
  const json placed = json::parse(read_text(w.path / "out/anim/sheet-aseprite.json"));
  EXPECT_EQ(placed["meta"], named["meta"]);
  EXPECT_FALSE(placed.contains("animations"));
  ASSERT_EQ(placed["frames"].size(), 4u);
  for (const json &tag : named["meta"]["frameTags"]) {
    const std::string name = tag["name"];
    const json &frames = named["animations"][name];
    const int from = tag["from"], to = tag["to"];
    for (int i = from; i <= to; ++i)
      EXPECT_EQ(placed["frames"][std::to_string(i)], named["frames"][frames[i - from].get<std::string>()])
          << name << " frame " << i;
    EXPECT_EQ(to - from + 1, static_cast<int>(frames.size())) << name;
  }
}

TEST(Batch, ExportsCarryTheIndexesAndThe8BitPalette) {
  workspace w;
  const dcc_enc_file file = animation(3, 3, {2});  // direction 2 has no pixels
  w.dcc("anim.dcc", file);
  run_result r = batch({"-o", "out", "--png", "--sheet", "--gif", "--delay", "70", "anim.dcc"}, w.path);
  ASSERT_EQ(r.status, 0) << r.err;
  // 6 frame images, 6 PNG frames, 2 GIFs (none for the empty direction), the sheet.
  EXPECT_EQ(totals(r.out), "1 of 1 files converted, 9 frames, 15 images written");

  const fs::path out = w.path / "out/anim";
  std::vector<std::string> expected = frame_names(2, 3, "pcx"), pngs = frame_names(2, 3, "png");
  expected.insert(expected.end(), pngs.begin(), pngs.end());
  for (const char *name : {"act1.dat", "report.txt", "d00.gif", "d01.gif", "sheet.png", "sheet.json",
                           "sheet-aseprite.json"})
    expected.push_back(name);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(file_names(out), expected);

  std::vector<uint8_t> palette;
  for (int i = 0; i < 256; ++i) {
    rgb c = palette_colour(i);
    palette.insert(palette.end(), {c.r, c.g, c.b});
  }
  const auto frames = dcc_expected_frames(file);

  for (int d = 0; d < 2; ++d) {
    for (int f = 0; f < 3; ++f) {
      const dcc_enc_image &want = frames[d][f];
      indexed_image pcx;
      palette8 rounded;
      pack_error error;
      ASSERT_TRUE(read_pcx((out / frame_names(2, 3, "pcx")[d * 3 + f]).string(), &pcx, &rounded, &error)) << error.text;
      EXPECT_EQ(pcx.pixels, want.pixels);

      png_read png = read_png((out / frame_names(2, 3, "png")[d * 3 + f]).string());
      ASSERT_TRUE(png.ok) << png.error;
      EXPECT_EQ(png.colour_type, PNG_COLOR_TYPE_PALETTE);
      EXPECT_EQ(png.bit_depth, 8);
      EXPECT_EQ(png.width, static_cast<uint32_t>(want.width));
      EXPECT_EQ(png.height, static_cast<uint32_t>(want.height));
      EXPECT_EQ(png.palette, palette);
      ASSERT_FALSE(png.alpha.empty());
      EXPECT_EQ(png.alpha[0], 0);
      EXPECT_TRUE(std::all_of(png.alpha.begin() + 1, png.alpha.end(), [](uint8_t a) { return a == 255; }));
      EXPECT_EQ(png.pixels, pcx.pixels) << "d" << d << " f" << f;
    }

    gif_read gif = read_gif((out / ("d0" + std::to_string(d) + ".gif")).string());
    ASSERT_TRUE(gif.ok) << gif.error;
    EXPECT_EQ(gif.width, frames[d][0].width);
    EXPECT_EQ(gif.height, frames[d][0].height);
    EXPECT_EQ(gif.palette, palette);
    EXPECT_EQ(gif.background, 0);
    EXPECT_TRUE(gif.loops_forever);
    ASSERT_EQ(gif.frames.size(), 3u);
    for (int f = 0; f < 3; ++f) {
      const gif_frame &g = gif.frames[f];
      EXPECT_EQ(g.transparent, 0);
      EXPECT_EQ(g.delay_cs, 7);
      EXPECT_EQ(g.disposal, DISPOSE_BACKGROUND);
      EXPECT_EQ(g.left, 0);
      EXPECT_EQ(g.top, 0);
      EXPECT_EQ(g.pixels, frames[d][f].pixels) << "d" << d << " f" << f;
    }
  }

  // The sheet: each frame's non-zero pixels in its cell as sheet.json places
  // it (spriteSourceSize its place in the frame, which is 0 outside it), with
  // the 8-bit palette and index 0 clear; nothing but index 0 outside the
  // cells, each of which a clear pixel (the padding) parts from the others.
  png_read sheet = read_png((out / "sheet.png").string());
  ASSERT_TRUE(sheet.ok) << sheet.error;
  ASSERT_EQ(sheet.colour_type, PNG_COLOR_TYPE_PALETTE);
  EXPECT_EQ(sheet.bit_depth, 8);
  EXPECT_EQ(sheet.palette, palette);
  ASSERT_FALSE(sheet.alpha.empty());
  EXPECT_EQ(sheet.alpha[0], 0);
  EXPECT_TRUE(std::all_of(sheet.alpha.begin() + 1, sheet.alpha.end(), [](uint8_t a) { return a == 255; }));
  const json placed = json::parse(read_text(out / "sheet.json"));
  EXPECT_EQ(placed["meta"]["size"], json({{"w", sheet.width}, {"h", sheet.height}}));
  auto pixel = [&](int64_t x, int64_t y) { return sheet.pixels[static_cast<size_t>(y * sheet.width + x)]; };
  std::vector<int> covered(static_cast<size_t>(sheet.width) * sheet.height, 0);  // the cells' pixels
  std::vector<std::array<int64_t, 4>> cells;
  for (int d = 0; d < 2; ++d)
    for (int f = 0; f < 3; ++f) {
      char name[16];
      snprintf(name, sizeof name, "d%02i-f%03i", d, f);
      const json &cell = placed["frames"][name];
      ASSERT_TRUE(cell.is_object()) << name;
      const dcc_enc_image &want = frames[d][f];
      const int64_t x0 = cell["frame"]["x"], y0 = cell["frame"]["y"], w = cell["frame"]["w"], h = cell["frame"]["h"];
      const int64_t left = cell["spriteSourceSize"]["x"], top = cell["spriteSourceSize"]["y"];
      EXPECT_EQ(cell["sourceSize"], json({{"w", want.width}, {"h", want.height}})) << name;
      EXPECT_EQ(cell["spriteSourceSize"]["w"], w) << name;
      EXPECT_EQ(cell["spriteSourceSize"]["h"], h) << name;
      EXPECT_EQ(cell["trimmed"], w < want.width || h < want.height) << name;
      ASSERT_TRUE(x0 >= 1 && y0 >= 1 && x0 + w < sheet.width && y0 + h < sheet.height) << name;
      for (int64_t y = y0; y < y0 + h; ++y)
        for (int64_t x = x0; x < x0 + w; ++x) ASSERT_EQ(covered[y * sheet.width + x]++, 0) << name << " overlaps";
      cells.push_back({x0, y0, w, h});
      for (int y = 0; y < want.height; ++y)
        for (int x = 0; x < want.width; ++x) {
          const int index = want.pixels[y * want.width + x];
          const bool inside = x >= left && x < left + w && y >= top && y < top + h;
          if (inside) ASSERT_EQ(pixel(x0 + x - left, y0 + y - top), index) << name << " at " << x << "," << y;
          else ASSERT_EQ(index, 0) << name << " trimmed away a pixel at " << x << "," << y;
        }
      // Trimmed to the box of its non-zero pixels: each edge of the cell holds one.
      bool edges[4] = {};
      for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x)
          if (pixel(x0 + x, y0 + y))
            edges[0] |= x == 0, edges[1] |= x == w - 1, edges[2] |= y == 0, edges[3] |= y == h - 1;
      EXPECT_TRUE(edges[0] && edges[1] && edges[2] && edges[3]) << name;
    }
  for (const auto &[x0, y0, w, h] : cells)
    for (int64_t y = y0 - 1; y <= y0 + h; ++y)
      for (int64_t x = x0 - 1; x <= x0 + w; ++x)
        if (y < y0 || y == y0 + h || x < x0 || x == x0 + w) {
          EXPECT_EQ(covered[y * sheet.width + x], 0) << "no padding at " << x << "," << y;
        }
  for (int64_t y = 0; y < sheet.height; ++y)
    for (int64_t x = 0; x < sheet.width; ++x) {
      if (!covered[y * sheet.width + x]) {
        ASSERT_EQ(pixel(x, y), 0) << "outside every cell at " << x << "," << y;
      }
    }
}

// --padding and --extrude: around each cell, `extrude` rings that repeat its
// edge pixels outward (each the cell's nearest pixel), then `padding` clear
// rings, which the other cells and their rings stay out of.
TEST(Batch, SheetCellsAreExtrudedAndPadded) {
  const int padding = 2, extrude = 3;
  workspace w;
  w.dcc("anim.dcc", animation(2, 3));
  run_result r = batch({"-q", "-o", "out", "--sheet", "--padding", std::to_string(padding), "--extrude",
                        std::to_string(extrude), "anim.dcc"},
                       w.path);
  ASSERT_EQ(r.status, 0) << r.err;
  png_read sheet = read_png((w.path / "out/anim/sheet.png").string());
  ASSERT_TRUE(sheet.ok) << sheet.error;
  const json placed = json::parse(read_text(w.path / "out/anim/sheet.json"));
  auto pixel = [&](int64_t x, int64_t y) { return sheet.pixels[static_cast<size_t>(y * sheet.width + x)]; };
  int64_t right = 0, bottom = 0;
  for (const auto &[name, cell] : placed["frames"].items()) {
    const int64_t x0 = cell["frame"]["x"], y0 = cell["frame"]["y"], w = cell["frame"]["w"], h = cell["frame"]["h"];
    ASSERT_GE(x0, padding + extrude) << name;
    ASSERT_GE(y0, padding + extrude) << name;
    right = std::max(right, x0 + w + extrude + padding), bottom = std::max(bottom, y0 + h + extrude + padding);
    ASSERT_LE(x0 + w + extrude + padding, sheet.width) << name;
    ASSERT_LE(y0 + h + extrude + padding, sheet.height) << name;
    for (int64_t y = y0 - extrude - padding; y < y0 + h + extrude + padding; ++y)
      for (int64_t x = x0 - extrude - padding; x < x0 + w + extrude + padding; ++x) {
        const int64_t near_x = std::clamp(x, x0, x0 + w - 1), near_y = std::clamp(y, y0, y0 + h - 1);
        const int64_t ring = std::max(std::abs(x - near_x), std::abs(y - near_y));
        if (ring == 0) continue;
        const int want = ring <= extrude ? pixel(near_x, near_y) : 0;
        ASSERT_EQ(pixel(x, y), want) << name << " at " << x - x0 << "," << y - y0;
      }
  }
  EXPECT_EQ(right, sheet.width);
  EXPECT_EQ(bottom, sheet.height);
  for (const char *bad : {"-1", "65", "x"})
    EXPECT_EQ(batch({"-q", "-o", "out2", "--sheet", "--padding", bad, "anim.dcc"}, w.path).status, 2) << bad;
}

// --max-size: a direction's row wraps before it grows wider, and the sheet
// goes on to a further page before one grows higher, each cell the same
// pixels as in a sheet that does not wrap; every page's JSON names the
// others; a frame that no sheet of that size can hold fails its file with a
// message naming it.
TEST(Batch, SheetRowsWrapAndPagesFollowAtTheMaximumSizeAndAFrameLargerIsRefused) {
  workspace w;
  dcc_enc_file file = animation(1, 6);
  for (dcc_enc_frame &f : file.directions[0].frames) {  // frames 20 to 25 pixels wide
    f.width = 20 + f.xoffset, f.height = 18, f.yoffset = 17;
    f.pixels.clear();
    for (uint32_t y = 0; y < f.height; ++y)
      for (uint32_t x = 0; x < f.width; ++x) f.pixels.push_back((x + y) % 3 == 0 ? 0 : (x / 4 + y / 4) % 2 ? 7 : 90);
  }
  w.dcc("anim.dcc", file);
  ASSERT_EQ(batch({"-q", "-o", "wide", "--sheet", "anim.dcc"}, w.path).status, 0);
  const json wide = json::parse(read_text(w.path / "wide/anim/sheet.json"));
  EXPECT_FALSE(wide["meta"].contains("related_multi_packs"));
  EXPECT_FALSE(fs::exists(w.path / "wide/anim/sheet-multiatlas.json"));
  int64_t widest = 0, highest = 0;
  for (const auto &[name, cell] : wide["frames"].items()) {
    widest = std::max(widest, cell["frame"]["w"].get<int64_t>());
    highest = std::max(highest, cell["frame"]["h"].get<int64_t>());
  }
  ASSERT_GE(widest, 16);
  // Two of the widest cells a row, two rows a page: 6 frames on 2 pages.
  const int64_t limit = std::max(2 * (widest + 1) + 1, 2 * (highest + 1) + 1);
  ASSERT_GT(3 * (highest + 1) + 1, limit) << "three rows would not fit a page";
  const std::string max_size = std::to_string(limit);
  ASSERT_EQ(batch({"-q", "-o", "narrow", "--sheet", "--max-size", max_size, "anim.dcc"}, w.path).status, 0);
  png_read a = read_png((w.path / "wide/anim/sheet.png").string());
  ASSERT_TRUE(a.ok);
  const json first = json::parse(read_text(w.path / "narrow/anim/sheet.json"));
  ASSERT_EQ(first["meta"]["related_multi_packs"], json::array({"sheet-1.json"}));
  std::set<std::pair<int, int64_t>> rows;
  std::set<std::string> seen;
  for (int page = 0; page < 2; ++page) {
    const std::string stem = page == 0 ? "sheet" : "sheet-" + std::to_string(page);
    SCOPED_TRACE(stem);
    const json narrow = json::parse(read_text(w.path / "narrow/anim" / (stem + ".json")));
    EXPECT_EQ(narrow["meta"]["image"], stem + ".png");
    EXPECT_EQ(narrow["meta"]["related_multi_packs"], json::array({page == 0 ? "sheet-1.json" : "sheet.json"}));
    png_read b = read_png((w.path / "narrow/anim" / (stem + ".png")).string());
    ASSERT_TRUE(b.ok);
    EXPECT_EQ(int64_t{b.width}, narrow["meta"]["size"]["w"].get<int64_t>());
    EXPECT_EQ(int64_t{b.height}, narrow["meta"]["size"]["h"].get<int64_t>());
    EXPECT_LE(int64_t{b.width}, limit);
    EXPECT_LE(int64_t{b.height}, limit);
    json names = json::array();
    for (const auto &[name, cell] : narrow["frames"].items()) {
      names.push_back(name);
      EXPECT_TRUE(seen.insert(name).second) << name << " on two pages";
      const json &at = cell["frame"], &was = wide["frames"][name]["frame"];
      ASSERT_EQ(at["w"], was["w"]) << name;
      ASSERT_EQ(at["h"], was["h"]) << name;
      EXPECT_EQ(cell["spriteSourceSize"], wide["frames"][name]["spriteSourceSize"]) << name;
      rows.insert({page, at["y"].get<int64_t>()});
      for (int64_t y = 0; y < at["h"].get<int64_t>(); ++y)
        for (int64_t x = 0; x < at["w"].get<int64_t>(); ++x)
          ASSERT_EQ(b.pixels[(at["y"].get<int64_t>() + y) * b.width + at["x"].get<int64_t>() + x],
                    a.pixels[(was["y"].get<int64_t>() + y) * a.width + was["x"].get<int64_t>() + x])
              << name << " at " << x << "," << y;
    }
    // The part of the direction on this page, as its animation and tag.
    EXPECT_EQ(narrow["animations"]["d00"], names);
    EXPECT_EQ(narrow["meta"]["frameTags"],
              json::parse(R"([{"name": "d00", "from": 0, "to": )" + std::to_string(names.size() - 1) +
                          R"(, "direction": "forward"}])"));
  }
  EXPECT_EQ(seen.size(), 6u);
  EXPECT_EQ(rows.size(), 3u) << "6 frames, 2 a row, 2 rows a page";
  EXPECT_FALSE(fs::exists(w.path / "narrow/anim/sheet-2.json"));

  const int64_t small = std::max<int64_t>(16, std::max(widest, highest) + 1);  // one less than the largest needs
  run_result r = batch({"-q", "-o", "small", "--sheet", "--max-size", std::to_string(small), "anim.dcc"}, w.path);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find(": frame d00-f"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("does not fit in a sheet of " + std::to_string(small) + " pixels a side"), std::string::npos)
      << r.out;
}

// Both SpriteFrames files: every frame of sheet.json once, in order, as an
// AtlasTexture whose region is its cell and whose margin (for a trimmed
// frame) makes it its frame's size with the cell at its place; every
// sub_resource used once, load_steps counting them and the sheet.
TEST(Batch, GodotSpriteFramesHoldEveryFrameOfTheSheetAtItsPlace) {
  workspace w;
  w.dcc("anim.dcc", animation(3, 4, {1}));  // direction 1 has no pixels
  ASSERT_EQ(batch({"-q", "-o", "out", "--godot", "--delay", "40", "anim.dcc"}, w.path).status, 0);
  const fs::path out = w.path / "out/anim";
  const json placed = json::parse(read_text(out / "sheet.json"));
  for (const char *file : {"sprite_frames.tres", "sprite_frames_4.tres"}) {
    SCOPED_TRACE(file);
    const bool four = std::string(file) == "sprite_frames_4.tres";
    const std::string text = read_text(out / file);
    const std::regex sub(
        four ? R"re(\[sub_resource type="AtlasTexture" id="(\w+)"\]\natlas = ExtResource\("1"\)\n)re"
               R"re(region = Rect2\((\d+), (\d+), (\d+), (\d+)\)\n)re"
               R"re((margin = Rect2\((\d+), (\d+), (\d+), (\d+)\)\n)?)re"
             : R"re(\[sub_resource type="AtlasTexture" id=(\w+)\]\natlas = ExtResource\( 1 \)\n)re"
               R"re(region = Rect2\( (\d+), (\d+), (\d+), (\d+) \)\n)re"
               R"re((margin = Rect2\( (\d+), (\d+), (\d+), (\d+) \)\n)?)re");
    std::map<std::string, std::array<int64_t, 8>> atlases;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), sub); it != std::sregex_iterator(); ++it) {
      const std::smatch &m = *it;
      std::array<int64_t, 8> v = {};
      for (int i = 0; i < 4; ++i) v[i] = std::stoll(m[2 + i]);
      for (int i = 0; i < 4; ++i) v[4 + i] = m[6].matched ? std::stoll(m[7 + i]) : 0;
      EXPECT_TRUE(atlases.emplace(m[1], v).second) << m[1];
    }
    ASSERT_EQ(atlases.size(), placed["frames"].size());
    EXPECT_NE(text.find("load_steps=" + std::to_string(atlases.size() + 2) + " format=" + (four ? "3" : "2") + "]"),
              std::string::npos);
    // The animations: each direction's frames, by the sub_resources they name.
    const std::regex use(four ? R"re(SubResource\("(\w+)"\))re" : R"re(SubResource\( (\w+) \))re");
    const std::regex animation_text(
        R"re("frames": \[([^\]]*)\],\n"loop": true,\n"name": &?"(d\d\d)",\n"speed": 25\.0\n)re");
    std::vector<std::string> names;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), animation_text); it != std::sregex_iterator(); ++it) {
      const std::string list = (*it)[1], name = (*it)[2];
      names.push_back(name);
      const json &frames = placed["animations"][name];
      size_t f = 0;
      for (auto u = std::sregex_iterator(list.begin(), list.end(), use); u != std::sregex_iterator(); ++u, ++f) {
        ASSERT_LT(f, frames.size()) << name;
        const json &cell = placed["frames"][frames[f].get<std::string>()];
        const std::array<int64_t, 8> &a = atlases.at((*u)[1]);
        const std::array<int64_t, 8> want = {
            cell["frame"]["x"], cell["frame"]["y"], cell["frame"]["w"], cell["frame"]["h"],
            cell["spriteSourceSize"]["x"], cell["spriteSourceSize"]["y"],
            cell["sourceSize"]["w"].get<int64_t>() - cell["frame"]["w"].get<int64_t>(),
            cell["sourceSize"]["h"].get<int64_t>() - cell["frame"]["h"].get<int64_t>()};
        EXPECT_EQ(a, want) << name << " frame " << f << " (region, then margin)";
        if (four) {
          EXPECT_NE(list.find("\"duration\": 1.0,\n\"texture\": SubResource(\"" + (*u)[1].str() + "\")"),
                    std::string::npos);
        }
      }
      EXPECT_EQ(f, frames.size()) << name;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"d00", "d01", "d02"}));
  }
}

// A fake kovrast: it crashes on files named crash*, hangs on hang*, and runs
// the real one on every other file.
void write_fake_kovrast(const fs::path &path) {
  // The kill is aimed at the shell itself, so the batch sees its own child die of the signal. exec
  // puts sleep in the shell's place, so ending that process at the timeout leaves no sleep behind.
  // The ulimit line keeps the crash from writing a core file.
  write_text(path,
             "#!/bin/sh\n"
             "ulimit -c 0\n"
             "case \"$1\" in\n"
             "  */crash*) kill -SEGV $$ ;;\n"
             "  */hang*) exec sleep 60 ;;\n"
             "esac\n"
             "exec '" + kovrast_path() + "' \"$1\"\n",
             true);
}

TEST(Batch, FailingFilesFailAloneAndAreSummed) {
  workspace w;
  write_fake_kovrast(w.path / "fake-kovrast");
  for (const char *name : {"in/good1.dcc", "in/good2.dcc", "in/crash.dcc", "in/hang.dcc"})
    w.dcc(name, animation(2, 2));
  std::vector<uint8_t> cut = encode(animation(2, 2));
  cut.resize(cut.size() / 2);
  write_file(w.path / "in/truncated.dcc", cut);

  // The one second has to be enough for the real conversions too, which is why the animations are
  // small.
  run_result r = batch({"--kovrast", "./fake-kovrast", "--timeout", "1", "--gif", "-o", "out", "in"}, w.path);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "");
  const std::string report = read_text(w.path / "out/truncated/report.txt");
  // Its error text: the line after kovrast's "Fatal error while ... :".
  ASSERT_EQ(report.compare(0, 18, "Fatal error while "), 0) << report.substr(0, 200);
  const size_t header_end = report.find('\n');
  // The second line of the report, without its newline. If no other newline follows, the length
  // becomes huge and substr stops at the end of the text.
  const std::string why = report.substr(header_end + 1, report.find('\n', header_end + 1) - header_end - 1);
  ASSERT_FALSE(why.empty());
  // The two good files have 4 frames each: 8 PCX images and, with one GIF for each of their 2
  // directions, 4 more make 12. Failed files add nothing to the totals.
  EXPECT_EQ(totals(r.out), "2 of 5 files converted, 8 frames, 12 images written");
  EXPECT_NE(r.out.find("\n3 files failed:\n"
                       "  in/crash.dcc: killed by signal 11 (Segmentation fault)\n"
                       "  in/hang.dcc: timed out after 1 s\n"
                       "  in/truncated.dcc: " + why + "\n"),
            std::string::npos)
      << r.out;
  for (const char *good : {"good1", "good2"}) {
    std::vector<std::string> names = kovrast_output(2, 2);
    names.insert(names.end(), {"d00.gif", "d01.gif"});
    std::sort(names.begin(), names.end());
    EXPECT_EQ(file_names(w.path / "out" / good), names);
  }
}

// A kovrast program's report is read once, by the batch: why a run failed,
// the figures of a run that did not, and the boxes of its sheet, which a
// report that does not read whole does not give.
TEST(Batch, AKovrastProgramsReportToldAsItReads) {
  struct program_case {
    const char *name, *script;  // the script's body after its #! line; $real is the built kovrast
    std::vector<std::string> exports;
    const char *status, *message;  // message: the start of the summary's
    int64_t frames;
  };
  const program_case cases[] = {
      {"its report, whole", "exec \"$real\" \"$1\"", {"--sheet"}, "converted", "", 6},
      {"no report of kovrast's and status 1", "echo garbage; exit 1", {}, "failed", "kovrast exited with status 1", 0},
      {"a report that says nothing and status 1", "exit 1", {}, "failed", "kovrast exited with status 1", 0},
      // The frames then are the images it wrote: direction 1 has none.
      {"a report cut short", "\"$real\" \"$1\" | head -c 900", {}, "converted", "", 3},
      {"a report cut short, and a sheet", "\"$real\" \"$1\" | head -c 900", {"--sheet"}, "failed",
       "out/walk/report.txt:", 0},
  };
  for (const program_case &c : cases) {
    SCOPED_TRACE(c.name);
    workspace w;
    w.dcc("in/walk.dcc", animation(2, 3, {1}));
    write_text(w.path / "program", std::string("#!/bin/sh\nreal='") + kovrast_path() + "'\n" + c.script + "\n", true);
    std::vector<std::string> args = {"-q", "--json", "--kovrast", "./program", "-o", "out", "in"};
    args.insert(args.end(), c.exports.begin(), c.exports.end());
    const run_result r = batch(args, w.path);
    EXPECT_EQ(r.status, std::string(c.status) == "converted" ? 0 : 1) << r.out << r.err;
    const json summary = json::parse(r.out);
    const json &file = summary["files"][0];
    EXPECT_EQ(file["status"], c.status);
    EXPECT_EQ(file["message"].get<std::string>().compare(0, strlen(c.message), c.message), 0) << file["message"];
    EXPECT_EQ(file["frames"], c.frames);
  }
}

// Each file is converted by kovrast's own code in a child of the batch, and
// its exports made from the frames in memory: a folder holds what kovrast
// alone makes of the file (report and images, byte for byte), the exports
// and the summary are those of a batch that runs the kovrast program and
// reads its images back, for files that convert and files that fail.
TEST(Batch, ConvertedInItsChildAsByKovrastAndByTheProgram) {
  workspace w;
  w.dcc("in/walk.dcc", animation(3, 4, {1}));
  w.dcc("in/one.dcc", animation(1, 1));
  const std::vector<uint8_t> whole = encode(animation(2, 3));
  for (size_t cut : {size_t{0}, size_t{3}, size_t{20}, whole.size() / 2, whole.size() - 1})
    write_file(w.path / ("in/cut-" + std::to_string(cut) + ".dcc"),
               std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)));
  const std::vector<std::string> inputs = file_names(w.path / "in");

  // kovrast alone, in a folder of its own per file.
  for (const std::string &input : inputs) {
    const fs::path alone = w.path / "alone" / fs::path(input).stem();
    fs::create_directories(alone);
    fs::copy_file(w.path / "act1.dat", alone / "act1.dat");
    run(kovrast_path(), {(w.path / "in" / input).string()}, alone, (alone / "report.txt").c_str());
  }
  const std::vector<std::string> exports = {"--png", "--sheet", "--gif", "--json", "-q"};
  std::vector<std::string> args = exports;
  args.insert(args.end(), {"-o", "out", "in"});
  const run_result in_child = batch(args, w.path);
  fs::rename(w.path / "out", w.path / "in-child");
  args.insert(args.begin(), {"--kovrast", kovrast_path()});
  const run_result by_program = batch(args, w.path);
  EXPECT_EQ(in_child.status, 1);
  EXPECT_EQ(in_child.err, by_program.err);
  const auto without_time = [](std::string text) {
    const size_t at = text.find("\"seconds\": ");
    return at == std::string::npos ? text : text.erase(at, text.find_first_of(",\n}", at) - at);
  };
  EXPECT_EQ(without_time(in_child.out), without_time(by_program.out));
  EXPECT_NE(in_child.out.find("\"directions\": 3"), std::string::npos) << in_child.out;

  for (const std::string &input : inputs) {
    const std::string name = fs::path(input).stem().string();
    SCOPED_TRACE(name);
    const fs::path mine = w.path / "in-child" / name, theirs = w.path / "out" / name, alone = w.path / "alone" / name;
    EXPECT_EQ(file_names(mine), file_names(theirs));
    for (const std::string &file : file_names(theirs)) EXPECT_EQ(read_file(mine / file), read_file(theirs / file)) << file;
    for (const std::string &file : file_names(alone)) EXPECT_EQ(read_file(mine / file), read_file(alone / file)) << file;
  }
  EXPECT_EQ(file_names(w.path / "in-child/walk", ".png").size(), 8u + 1u);  // the frames with pixels, and the sheet
}

TEST(Batch, EnvironmentFailuresAreToldAndSpareTheOtherFiles) {
  {
    workspace w;
    w.dcc("in/a.dcc", animation(1, 1));
    run_result r = batch({"--kovrast", "./no-such-kovrast", "-o", "out", "in"}, w.path);
    EXPECT_EQ(r.status, 1);
    // The last of the 34 characters is the start of ./no-such-kovrast, so the path must be shown
    // as it was given.
    EXPECT_EQ(r.err.compare(0, 34, "kovrast-batch: can't run kovrast ."), 0) << r.err;
    EXPECT_FALSE(fs::exists(w.path / "out"));
  }
  {
    // A file where a folder has to be made.
    workspace w;
    for (const char *name : {"in/a.dcc", "in/blocked.dcc", "in/c.dcc"}) w.dcc(name, animation(1, 2));
    // This makes out exist before the run, which alone must not count as earlier output: the run
    // goes ahead, fails for blocked.dcc only and ends with 1, not 2.
    write_text(w.path / "out/blocked", "a file, not a folder");
    run_result r = batch({"-o", "out", "in"}, w.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(lines_with(r.out, "  in/blocked.dcc: can't create the folder out/blocked: ").size(), 1u) << r.out;
    EXPECT_EQ(r.out.compare(0, 23, "2 of 3 files converted,"), 0) << r.out;
    EXPECT_EQ(file_names(w.path / "out/a"), kovrast_output(1, 2));
    EXPECT_EQ(file_names(w.path / "out/c"), kovrast_output(1, 2));
    EXPECT_EQ(read_text(w.path / "out/blocked"), "a file, not a folder");
  }
}

// A command line that is wrong: exit 2, the message and the usage line, nothing converted.
struct usage_case {
  const char *name;  // the test's name
  std::vector<std::string> args;
  const char *says;
};

void PrintTo(const usage_case &c, std::ostream *out) { *out << c.name; }

class BatchUsage : public testing::TestWithParam<usage_case> {};

TEST_P(BatchUsage, RunsNothing) {
  const usage_case &c = GetParam();
  workspace w;
  w.dcc("in/a.dcc", animation(1, 1));
  fs::create_directories(w.path / "empty");
  run_result r = batch(c.args, w.path);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err.compare(0, 15, "kovrast-batch: "), 0) << r.err;
  EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("\nusage: kovrast-batch "), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(w.path / "out"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BatchUsage,
    testing::Values(
        usage_case{"NoOutputFolder", {"in"}, "no output folder"},
        usage_case{"NoInput", {"-o", "out"}, "no INPUT"},
        usage_case{"MissingPalette", {"--palette", "missing.dat", "-o", "out", "in"},
                   "can't open the palette missing.dat"},
        usage_case{"MissingInput", {"-o", "out", "missing"}, "missing: "},
        usage_case{"NoDccFile", {"-o", "out", "empty"}, "no DCC file"},
        usage_case{"UnknownOption", {"--frobnicate", "-o", "out", "in"}, "unknown option --frobnicate"},
        usage_case{"JobsNotANumber", {"-j", "none", "-o", "out", "in"}, "-j takes"},
        usage_case{"NegativeTimeout", {"--timeout", "-1", "-o", "out", "in"}, "--timeout takes"},
        usage_case{"DelayTooShort", {"--delay", "5", "-o", "out", "in"}, "--delay takes"},
        usage_case{"ShortOptionWithoutValue", {"-o"}, "-o needs a value"},
        usage_case{"LongOptionWithoutValue", {"-o", "out", "in", "--delay"}, "--delay needs a value"},
        // An option that takes no value, given one: the message kovrast-pack gives too.
        usage_case{"ValueGivenToPng", {"--png=3", "-o", "out", "in"}, "--png takes no value"},
        usage_case{"ValueGivenToHelp", {"-o", "out", "in", "--help=1"}, "--help takes no value"}),
    [](const testing::TestParamInfo<usage_case> &info) { return std::string(info.param.name); });

TEST(Batch, UsageErrorWithoutAPalette) {
  // No palette at all: none given and none in the working directory.
  workspace w;
  w.dcc("in/a.dcc", animation(1, 1));
  fs::remove(w.path / "act1.dat");
  run_result r = batch({"-o", "out", "in"}, w.path);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("no palette"), std::string::npos) << r.err;
}

TEST(Batch, OptionsGoAnywhereUntilDoubleDash) {
  workspace w;
  w.dcc("in/a.dcc", animation(1, 2));
  w.dcc("--png/b.dcc", animation(1, 1));  // a folder that looks like an option
  // --png and -q follow the input here and must still be read as options, not as further inputs.
  run_result after = batch({"-o", "out", "in", "--png", "-q"}, w.path);
  EXPECT_EQ(after.status, 0) << after.err;
  EXPECT_TRUE(fs::exists(w.path / "out/a/d00-f001.png"));

  // The same word after the double dash is the folder made above, so b.dcc is taken from it and
  // lands directly in out2/b.
  run_result ended = batch({"-o", "out2", "--", "--png"}, w.path);
  EXPECT_EQ(ended.status, 0) << ended.err;
  EXPECT_EQ(file_names(w.path / "out2/b"), kovrast_output(1, 1));  // converted, and no PNG

  // There is no -o here, which would otherwise be an error with status 2; --help comes first.
  run_result help = batch({"in", "--help"}, w.path);
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.compare(0, 21, "usage: kovrast-batch "), 0) << help.out;
  EXPECT_NE(help.out.find("\n\nConverts DCC files"), std::string::npos) << help.out;
}

TEST(Batch, EverySpellingOfAnOptionAndItsValue) {
  const std::vector<std::vector<std::string>> spellings = {
      {"-o", "out", "-j", "2", "--png", "in"},  {"--output=out", "--jobs=2", "--png", "in"},
      {"-oout", "-j2", "--pn", "in"},            {"--out", "out", "--jo", "2", "--png", "in"},
      {"-qj2", "-oout", "--png", "in"},
  };
  for (const std::vector<std::string> &args : spellings) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    workspace w;
    w.dcc("in/a.dcc", animation(1, 2));
    std::vector<std::string> quiet = args;
    quiet.insert(quiet.begin(), "-q");
    const run_result r = batch(quiet, w.path);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(w.path / "out/a/d00-f001.png"));
  }
}

TEST(Batch, ProgressLineOnATerminalUnlessQuiet) {
  for (bool quiet : {false, true}) {
    workspace w;
    for (const char *name : {"in/a.dcc", "in/b.dcc"}) w.dcc(name, animation(1, 1));
    std::vector<std::string> args = {"-o", "out", "in"};
    if (quiet) args.insert(args.begin(), "-q");
    run_result r = run_on_terminal(KOVRAST_BATCH_EXE, args, w.path);
    EXPECT_EQ(r.status, 0) << r.out;
    // The line is redrawn in place, so a drawing starts with a carriage return. All five parts
    // have to be found for it to count as drawn.
    const bool drawn = r.out.find("\rkovrast-batch: ") != std::string::npos &&
                       r.out.find(" files, ") != std::string::npos && r.out.find(" files/s, ") != std::string::npos &&
                       r.out.find(" failed, ") != std::string::npos && r.out.find(" left") != std::string::npos;
    EXPECT_EQ(drawn, !quiet) << r.out;
    // Checked in both rounds: -q takes away the progress line, not the summary.
    EXPECT_NE(r.out.find("2 of 2 files converted, 2 frames, 2 images written"), std::string::npos) << r.out;
  }
}

TEST(BatchParts, OutputFolderIsThePathWithoutItsExtension) {
  // Only the last extension goes, in capitals or not, and a name without one stays as it is. The
  // last two keep theirs because the rest would be no folder of their own: .dcc would leave an
  // empty name, and s/..dcc would leave s/., which is s itself.
  const std::pair<const char *, const char *> cases[] = {
      {"a.dcc", "a"},       {"sub/WALK.DCC", "sub/WALK"}, {"x/a.b.Dcc", "x/a.b"},
      {"noext", "noext"},   {".dcc", ".dcc"},             {"s/..dcc", "s/..dcc"},
  };
  for (const auto &[relative, folder] : cases) EXPECT_EQ(output_folder_of(relative), folder) << relative;
}

TEST(BatchParts, JsonInTheBatchsLayout) {
  struct layout_case {
    json value;
    json_breaks broken;
    const char *text;
  };
  const layout_case cases[] = {
      {{{"a", 1}, {"b", {{"x", -2}, {"y", 0.5}}}, {"c", json::array({true, nullptr, "s"})}}, {},
       R"({"a": 1, "b": {"x": -2, "y": 0.5}, "c": [true, null, "s"]})"},
      // Numbers: whole ones as they are, others in their shortest form, 2.0 as 2 and -0.0 as -0.
      {json::array({2.0, -0.0, 0.1, 1e-7, 1.0 / 3, std::numeric_limits<double>::infinity(), int64_t{1} << 40}), {},
       "[2, -0, 0.1, 1e-07, 0.3333333333333333, null, 1099511627776]"},
      // The ends of both kinds of whole number, and the literals.
      {json::array({false, true, nullptr, std::numeric_limits<uint64_t>::max(), std::numeric_limits<int64_t>::min(),
                    uint64_t{0}, int64_t{-1}}),
       {},
       "[false, true, null, 18446744073709551615, -9223372036854775808, 0, -1]"},
      // Broken containers: one member a line, two spaces past the line they open on; empty ones too.
      {{{"frames", {{"f", {{"w", 1}}}}}, {"none", json::object()}, {"list", json::array({json::array({1, 2})})}},
       {"", "frames", "none", "list"},
       "{\n  \"frames\": {\n    \"f\": {\"w\": 1}\n  },\n  \"none\": {\n  },\n  \"list\": [\n    [1, 2]\n  ]\n}"},
      {{{"app", "x"}, {"files", json::array({{{"a", 1}}, {{"a", 2}}})}}, {"files"},
       "{\"app\": \"x\", \"files\": [\n  {\"a\": 1},\n  {\"a\": 2}\n]}"},
      {json::array({json::array({1})}), {"", "/[]"}, "[\n  [\n    1\n  ]\n]"},
  };
  for (const layout_case &c : cases) EXPECT_EQ(json_text(c.value, c.broken), c.text) << c.value.dump();

  // Strings: valid UTF-8 whatever the bytes, nothing that ends a <script>.
  const std::pair<std::string, std::string> strings[] = {
      {"plain", "\"plain\""},
      {"</script>&", "\"\\u003c/script\\u003e\\u0026\""},
      {"q\"b\\", "\"q\\\"b\\\\\""},
      {"\n\r\t\b\x01\x7f", "\"\\n\\r\\t\\u0008\\u0001\\u007f\""},
      {"\xc3\xa9 \xef\xbf\xbd", "\"\xc3\xa9 \xef\xbf\xbd\""},            // UTF-8 kept, U+FFFD too
      {"\xff\xe2\x82x", "\"\\ufffd\\ufffd\\ufffdx\""},                    // each bad byte one U+FFFD
      {"\xed\xa0\x80\xc0\xaf", "\"\\ufffd\\ufffd\\ufffd\\ufffd\\ufffd\""},  // surrogate, overlong
  };
  for (const auto &[text, quoted] : strings) {
    EXPECT_EQ(json_string(text), quoted) << text;
    EXPECT_EQ(json_text(json(text)), quoted) << text;
  }
}

}  // namespace
}  // namespace batch_test
