// kovrast-batch's sheets and index page read by programs that no one here
// wrote: headless Chromium driven by puppeteer-core (tests/browser, installed
// by scripts/setup.sh test) with PixiJS and Phaser, and Godot 3's headless
// godot3-server (tests/godot). Each test converts files made by the
// project's writer, writes or takes what should be shown (from kovrast's PCX
// frames read with Allegro and the 8-bit palette file), and compares.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "files.h"
#include "batch_support.h"
#include "pcx_file.h"

namespace batch_test {
namespace {

const fs::path browser_dir = KOVRAST_BROWSER_TESTS;

// Why the browser tests cannot run here; empty when they can.
std::string browser_missing() {
  if (!fs::exists(browser_dir / "node_modules/puppeteer-core") || !fs::exists(browser_dir / "node_modules/pixi.js") ||
      !fs::exists(browser_dir / "node_modules/phaser"))
    return "no " + (browser_dir / "node_modules").string() + " (scripts/setup.sh test installs it)";
  if (std::system("command -v node >/dev/null && { [ -n \"$CHROMIUM\" ] || command -v chromium >/dev/null; }") != 0)
    return "node or chromium missing (scripts/setup.sh test installs them)";
  return "";
}

#define REQUIRE_BROWSER()                               \
  do {                                                  \
    const std::string missing = browser_missing();      \
    if (!missing.empty()) GTEST_SKIP() << missing;      \
  } while (0)

std::string number(double value) {
  char text[32];
  snprintf(text, sizeof text, "%.17g", value);
  return text;
}

// A frame as the browser should show it: kovrast's PCX image, each index its
// 8-bit colour from the palette file, index 0 clear.
std::vector<uint8_t> pcx_as_rgba(const fs::path &pcx, int *width, int *height) {
  indexed_image image;
  palette8 rounded;
  pack_error error;
  EXPECT_TRUE(read_pcx(pcx.string(), &image, &rounded, &error)) << error.text;
  std::vector<uint8_t> rgba;
  for (uint8_t index : image.pixels) {
    const rgb c = palette_colour(index);
    rgba.insert(rgba.end(), {c.r, c.g, c.b, static_cast<uint8_t>(index ? 255 : 0)});
  }
  *width = image.width, *height = image.height;
  return rgba;
}

// An animation whose directions lie at different places around the origin:
// direction 0 right of and above it, 1 across it, 2 wholly above it.
dcc_enc_file offset_animation(int directions, int frames, const std::vector<int> &empty) {
  dcc_enc_file file = animation(directions, frames, empty);
  for (size_t d = 0; d < file.directions.size(); ++d)
    for (dcc_enc_frame &f : file.directions[d].frames) {
      f.xoffset += d == 0 ? 2 : -3;
      f.yoffset -= d == 2 ? 30 : 4;
    }
  return file;
}

run_result node(const std::string &script, const std::vector<std::string> &args) {
  std::vector<std::string> all = {(browser_dir / script).string()};
  all.insert(all.end(), args.begin(), args.end());
  return run("/usr/bin/env", [&] {
    std::vector<std::string> a = {"node"};
    a.insert(a.end(), all.begin(), all.end());
    return a;
  }(), browser_dir);
}

// A file of 4 directions of 5 frames, direction 3 without pixels, converted
// with --sheet in w/out/walk; w/expected.json: what sheet_pixi.mjs and
// sheet_phaser.mjs should find, frames in the order of the tags.
fs::path convert_walk(const scratch &w, const std::vector<std::string> &more = {}) {
  write_file(w.path / "act1.dat", palette_bytes());
  const int directions = 4, frames = 5;
  const dcc_enc_file file = offset_animation(directions, frames, {3});  // direction 3 has no pixels
  write_file(w.path / "walk.dcc", encode(file));
  std::vector<std::string> args = {"-q", "--sheet", "--delay", "70", "-o", "out", "walk.dcc"};
  args.insert(args.end(), more.begin(), more.end());
  run_result r = batch(args, w.path);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  const fs::path folder = w.path / "out/walk";
  const std::string placed = read_text(folder / "sheet.json");
  EXPECT_NE(placed.find("\"trimmed\": true"), std::string::npos) << "frames smaller than their direction's box";

  std::string expected = "{\"frames\": {", animations, tags;
  int count = 0;
  for (int d = 0; d < directions; ++d) {
    dcc_box_rec box = {};  // the direction box: the union of its frames' boxes
    bool any = false;
    for (const dcc_enc_frame &f : file.directions[d].frames) {
      const dcc_box_rec b = dcc_frame_box(f);
      if (b.width <= 0) continue;
      if (!any) box = b;
      box.xmin = std::min(box.xmin, b.xmin), box.ymin = std::min(box.ymin, b.ymin);
      box.xmax = std::max(box.xmax, b.xmax), box.ymax = std::max(box.ymax, b.ymax);
      any = true;
    }
    const int from = count;
    for (int f = 0; any && f < frames; ++f) {
      char name[16];
      snprintf(name, sizeof name, "d%02i-f%03i", d, f);
      int width, height;
      const std::vector<uint8_t> rgba = pcx_as_rgba(folder / (std::string(name) + ".pcx"), &width, &height);
      EXPECT_EQ(width, box.xmax - box.xmin + 1);
      expected += std::string(count++ ? ", " : "") + "\"" + name + "\": {\"w\": " + std::to_string(width) +
                  ", \"h\": " + std::to_string(height) + ", \"anchor\": [" +
                  number(-static_cast<double>(box.xmin) / width) + ", " +
                  number(-static_cast<double>(box.ymin) / height) + "], \"duration\": 70, \"rgba\": \"" +
                  test::base64(rgba) + "\"}";
    }
    char tag[96];
    snprintf(tag, sizeof tag, "{\"name\": \"d%02i\", \"from\": %i, \"to\": %i, \"direction\": \"forward\"}", d, from,
             count - 1);
    animations += (d ? ", \"d0" : "\"d0") + std::to_string(d) + "\": " + std::to_string(count - from);
    tags += std::string(d ? ", " : "") + tag;
  }
  int pages = 1;
  while (fs::exists(folder / ("sheet-" + std::to_string(pages) + ".json"))) ++pages;
  expected += "}, \"animations\": {" + animations + "}, \"frameTags\": [" + tags +
              "], \"pages\": " + std::to_string(pages) + "}";
  write_text(w.path / "expected.json", expected);
  return folder;
}

// Each engine on the sheet of one page and on one of several: --max-size
// small enough that directions start pages of their own, and direction 2
// (its frames the widest) runs on over two.
struct sheet_case {
  const char *name;
  std::vector<std::string> options;
  int pages;
  const char *spanning;  // a direction whose animation lies on two pages
};
void PrintTo(const sheet_case &c, std::ostream *out) { *out << c.name; }

class EngineSheets : public ::testing::TestWithParam<sheet_case> {
 protected:
  fs::path convert(const scratch &w) {
    const fs::path folder = convert_walk(w, GetParam().options);
    int pages = 1;
    while (fs::exists(folder / ("sheet-" + std::to_string(pages) + ".json"))) ++pages;
    EXPECT_EQ(pages, GetParam().pages);
    EXPECT_EQ(fs::exists(folder / "sheet-multiatlas.json"), pages > 1);
    int holding = 0;
    for (int p = 0; p < pages; ++p) {
      const std::string text = read_text(folder / (p ? "sheet-" + std::to_string(p) + ".json" : "sheet.json"));
      holding += text.find(std::string("\"") + GetParam().spanning + "\": [\"") != std::string::npos;
    }
    EXPECT_EQ(holding, pages > 1 ? 2 : 1) << GetParam().spanning;
    return folder;
  }
};

TEST_P(EngineSheets, PixiJsLoadsTheSheetAndPlaysItsAnimations) {
  REQUIRE_BROWSER();
  scratch w;
  const fs::path folder = convert(w);
  ASSERT_FALSE(HasFailure());
  run_result pixi = node("sheet_pixi.mjs", {folder.string(), (w.path / "expected.json").string()});
  EXPECT_EQ(pixi.status, 0) << pixi.out << pixi.err;
}

TEST_P(EngineSheets, PhaserLoadsTheAtlasAndMakesEveryTagAnAnimation) {
  REQUIRE_BROWSER();
  scratch w;
  const fs::path folder = convert(w);
  ASSERT_FALSE(HasFailure());
  run_result phaser = node("sheet_phaser.mjs", {folder.string(), (w.path / "expected.json").string()});
  EXPECT_EQ(phaser.status, 0) << phaser.out << phaser.err;
}

// One page, and four: directions 0 and 1 on pages of their own, direction 2
// over pages 2 and 3.
const sheet_case sheet_cases[] = {{"OnePage", {}, 1, "d02"}, {"Pages", {"--max-size", "20"}, 4, "d02"}};

INSTANTIATE_TEST_SUITE_P(Browser, EngineSheets, ::testing::ValuesIn(sheet_cases),
                         [](const ::testing::TestParamInfo<sheet_case> &info) { return info.param.name; });

// sprite_frames.tres loaded by Godot 3: one looping animation per direction
// at 1000 / --delay frames a second, every frame an AtlasTexture of its page
// of the sheet that, put together from its region and margin as Godot draws
// it, is the PCX frame, pixel by pixel.
class GodotSheets : public EngineSheets {};

TEST_P(GodotSheets, Godot3LoadsTheSpriteFramesAndEveryFrameIsThePcxFrame) {
  if (std::system("command -v godot3-server >/dev/null") != 0)
    GTEST_SKIP() << "no godot3-server (Debian's godot3-server; scripts/setup.sh test installs it)";
  scratch w;
  std::vector<std::string> options = GetParam().options;
  options.push_back("--godot");
  const fs::path folder = convert_walk(w, options);
  ASSERT_FALSE(HasFailure());
  const fs::path project = w.path / "project";
  fs::create_directories(project);
  write_text(project / "project.godot", "config_version=4\n");
  std::set<std::string> pages;
  for (int p = 0; p < GetParam().pages; ++p) pages.insert(p ? "sheet-" + std::to_string(p) + ".png" : "sheet.png");
  for (const std::string &name : pages) fs::copy_file(folder / name, project / name);
  fs::copy_file(folder / "sprite_frames.tres", project / "sprite_frames.tres");
  std::set<std::string> atlases;
  fs::copy_file(fs::path(KOVRAST_GODOT_TESTS) / "read_sprite_frames.gd", project / "read_sprite_frames.gd");
  const run_result godot = run(
      "/usr/bin/env",
      {"HOME=" + w.path.string(), "godot3-server", "--path", project.string(), "-s", "read_sprite_frames.gd"}, project);
  ASSERT_EQ(godot.status, 0) << godot.out << godot.err;

  std::vector<std::string> animations;
  int frames_seen = 0;
  for (const std::string &line : lines_with(godot.out, "kovrast-")) {
    std::istringstream in(line);
    std::string kind, name;
    in >> kind >> name;
    if (kind == "kovrast-error") ADD_FAILURE() << line;
    if (kind == "kovrast-animation") {
      int count;
      std::string speed, loop;
      in >> count >> speed >> loop;
      animations.push_back(name + " " + std::to_string(count) + " " + speed + " " + loop);
    }
    if (kind != "kovrast-frame") continue;
    int index, width, height;
    std::string atlas, hex;
    in >> index >> atlas >> width >> height >> hex;
    atlases.insert(atlas);
    char pcx[32];
    snprintf(pcx, sizeof pcx, "%s-f%03i.pcx", name.c_str(), index);
    int w_pcx, h_pcx;
    const std::vector<uint8_t> want = pcx_as_rgba(folder / pcx, &w_pcx, &h_pcx);
    ASSERT_EQ(width, w_pcx) << pcx;
    ASSERT_EQ(height, h_pcx) << pcx;
    ASSERT_EQ(hex.size(), want.size() * 2) << pcx;
    int wrong = 0;
    for (size_t i = 0; i < want.size(); i += 4) {
      uint8_t got[4];
      for (int k = 0; k < 4; ++k) got[k] = static_cast<uint8_t>(std::stoi(hex.substr(2 * (i + k), 2), nullptr, 16));
      const bool same = want[i + 3] == 0 ? got[3] == 0 : std::equal(got, got + 4, want.begin() + i);
      if (!same && wrong++ == 0)
        ADD_FAILURE() << pcx << ": first wrong pixel at " << (i / 4) % width << "," << (i / 4) / width;
    }
    EXPECT_EQ(wrong, 0) << pcx;
    ++frames_seen;
  }
  EXPECT_EQ(frames_seen, 15) << godot.out;
  EXPECT_EQ(atlases, pages);
  const std::string speed = "14.285714";  // 1000 / 70, as Godot prints it
  EXPECT_EQ(animations, (std::vector<std::string>{"d00 5 " + speed + " True", "d01 5 " + speed + " True",
                                                  "d02 5 " + speed + " True", "d03 0 " + speed + " True"}));
}

INSTANTIATE_TEST_SUITE_P(Godot, GodotSheets, ::testing::ValuesIn(sheet_cases),
                         [](const ::testing::TestParamInfo<sheet_case> &info) { return info.param.name; });

// The first frame of each direction with pixels of the file converted in
// `folder`, as "D": {"w", "h", "rgba"}.
std::string first_frames(const fs::path &folder, int directions) {
  std::string json;
  for (int d = 0; d < directions; ++d) {
    char name[16];
    snprintf(name, sizeof name, "d%02i-f000.pcx", d);
    if (!fs::exists(folder / name)) continue;
    int width, height;
    const std::vector<uint8_t> rgba = pcx_as_rgba(folder / name, &width, &height);
    json += std::string(json.empty() ? "" : ", ") + "\"" + std::to_string(d) + "\": {\"w\": " + std::to_string(width) +
            ", \"h\": " + std::to_string(height) + ", \"rgba\": \"" + test::base64(rgba) + "\"}";
  }
  return "{" + json + "}";
}

// `file` cut 8 bytes into its last direction, inside the frame headers: the
// decoder's message and the context lines after it.
std::vector<uint8_t> cut_in_frame_headers(const dcc_enc_file &file) {
  std::vector<uint8_t> bytes = encode(file);
  const size_t last = 15 + 4 * (file.directions.size() - 1);  // its offset in the file header
  const uint32_t offset = uint32_t{bytes[last]} | uint32_t{bytes[last + 1]} << 8 | uint32_t{bytes[last + 2]} << 16 |
                          uint32_t{bytes[last + 3]} << 24;
  bytes.resize(offset + 8);
  return bytes;
}

// The chain of messages that a failed run's report starts with: the lines
// after "Fatal error while decoding FILE :", up to the blank line.
std::string fatal_chain(const fs::path &report) {
  const std::string text = read_text(report);
  const size_t from = text.find('\n') + 1, to = text.find("\n\n", from);
  return text.substr(from, to - from);
}

TEST(Browser, IndexPageListsEveryFileFiltersAndAnimatesOne) {
  REQUIRE_BROWSER();
  scratch w;
  write_file(w.path / "act1.dat", palette_bytes());
  write_file(w.path / "old/c.dcc", encode(animation(1, 2)));
  write_file(w.path / "broken.dcc", cut_in_frame_headers(animation(1, 2)));
  write_text(w.path / "garbage.dcc", "garbage");  // 114 directions: no figure of its header is read
  write_file(w.path / "a.dcc", encode(offset_animation(3, 4, {1})));  // direction 1 has no pixels
  write_file(w.path / "sub/b.dcc", encode(animation(2, 3)));

  // An earlier run's folder, without a sheet, then this run with the index,
  // its sheets small enough to need pages: a's directions 0 and 2 on pages
  // of their own.
  ASSERT_EQ(batch({"-q", "-o", "out", "old"}, w.path).status, 0);
  run_result r = batch(
      {"-q", "--index", "--gif", "--max-size", "20", "-o", "out", "a.dcc", "sub", "broken.dcc", "garbage.dcc"}, w.path);
  ASSERT_EQ(r.status, 1) << r.out << r.err;
  const auto message_of = [&](const std::string &input) {
    const std::vector<std::string> failed = lines_with(r.out, "  " + input + ": ");
    EXPECT_EQ(failed.size(), 1u) << r.out;
    return failed.empty() ? "" : failed[0].substr(failed[0].find(": ") + 2);
  };
  const std::string chain = fatal_chain(w.path / "out/broken/report.txt");
  ASSERT_NE(chain.find('\n'), std::string::npos) << "a chain of more than one line: " << chain;
  ASSERT_EQ(chain.substr(0, chain.find('\n')), message_of("broken.dcc"));
  const std::string garbage = message_of("garbage.dcc");
  for (const char *name : {"index.html", "index.json"}) EXPECT_TRUE(fs::is_regular_file(w.path / "out" / name));
  EXPECT_TRUE(fs::is_regular_file(w.path / "out/b/sheet.json"));  // --index implies --sheet
  std::string pages;
  for (int p = 1; fs::exists(w.path / ("out/a/sheet-" + std::to_string(p) + ".png")); ++p)
    pages += ", \"sheet-" + std::to_string(p) + ".png\"";
  EXPECT_EQ(pages, ", \"sheet-1.png\"");
  EXPECT_NE(read_text(w.path / "out/a/sheet-1.json").find("\"d02-f000\": {"), std::string::npos) << "d02 on page 1";

  const auto json_text = [](const std::string &text) {
    std::string out;
    for (char c : text) out += c == '\n' ? std::string("\\n") : c == '"' ? std::string("\\\"") : std::string(1, c);
    return "\"" + out + "\"";
  };
  write_text(w.path / "expected.json",
             "{\"entries\": [\"a\", \"broken\", \"c\", \"garbage\", \"b\"], \"failed\": {"
             "\"broken\": {\"message\": " + json_text(message_of("broken.dcc")) + ", \"error\": " + json_text(chain) +
                 ", \"figures\": \"1 directions, 2 frames\", \"links\": [\"folder\", \"report.txt\"]}, "
             "\"garbage\": {\"message\": " + json_text(garbage) + ", \"error\": " + json_text(garbage) +
                 ", \"figures\": \"figures not read\", \"links\": [\"folder\", \"report.txt\"]}}, "
             "\"filter\": {\"text\": \"UB/B\", \"matches\": [\"b\"]}, "
             "\"detail\": {\"folder\": \"a\", \"links\": [\"folder\", \"report.txt\", \"sheet.png\"" + pages +
                 ", \"d00.gif\", \"d02.gif\"], \"directions\": " + first_frames(w.path / "out/a", 3) + "}}");
  const char *shot = getenv("KOVRAST_INDEX_SCREENSHOT");
  std::vector<std::string> args = {(w.path / "out").string(), (w.path / "expected.json").string()};
  if (shot) args.push_back(shot);
  run_result page = node("index_page.mjs", args);
  EXPECT_EQ(page.status, 0) << page.out << page.err;
}

// Names that are not UTF-8, two of them alike but for those bytes: each
// entry's links name its own folder and files on the disk.
TEST(Browser, IndexPageLinksFoldersWhoseNamesAreNotUtf8) {
  REQUIRE_BROWSER();
  scratch w;
  write_file(w.path / "act1.dat", palette_bytes());
  for (const char *name : {"in/caf\xe9.dcc", "in/caf\xff.dcc", "in/d\xc3(ir/walk.dcc", "in/plain.dcc"})
    write_file(w.path / name, encode(animation(1, 2)));
  run_result r = batch({"-q", "--index", "--gif", "-o", "out", "in"}, w.path);
  ASSERT_EQ(r.status, 0) << r.err;
  write_text(w.path / "expected.json",
             "{\"entries\": 4, \"links\": [\"folder\", \"report.txt\", \"sheet.png\", \"d00.gif\"]}");
  run_result page = node("index_links.mjs", {(w.path / "out").string(), (w.path / "expected.json").string()});
  EXPECT_EQ(page.status, 0) << page.out << page.err;
}

}  // namespace
}  // namespace batch_test
