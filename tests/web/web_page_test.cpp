// kovrast-view.html and the decoder module inside it, on files made by the
// project's writer:
//
//   - the module (kovrast-decoder.js), run by Node.js (compare_native.mjs),
//     gives what the native library gives through the same front door and
//     memory cap: failure, error text, report, boxes, offsets, optional bytes
//     and every frame's pixels; also on damaged files and the kept hostile
//     inputs of the decoder;
//   - the page in headless Chromium (tests/browser/view_page.mjs), opened
//     from file:// with the files given through its file input, shows every
//     frame as kovrast's PCX images hold it (read with Allegro) in the
//     palette file's colours, the report as kovrast prints it, a cut file's
//     error text, refuses a file past its size cap before reading it, and
//     exports the bytes that kovrast-batch writes.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "dcc_encoder.h"
#include "dcc_fixture_animation.h"
#include "files.h"
#include "kovrast.h"
#include "palettes.h"
#include "pcx_file.h"
#include "process.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

const fs::path browser_dir = KOVRAST_BROWSER_TESTS;
const fs::path web_tests = KOVRAST_WEB_TESTS;

// Why the page's tests cannot run here; empty when they can.
std::string node_missing(bool browser) {
  if (std::system("command -v node >/dev/null") != 0) return "no node (scripts/setup.sh test installs it)";
  if (!browser) return "";
  if (!fs::exists(browser_dir / "node_modules/puppeteer-core"))
    return "no " + (browser_dir / "node_modules").string() + " (scripts/setup.sh test installs it)";
  if (std::system("[ -n \"$CHROMIUM\" ] || command -v chromium >/dev/null") != 0)
    return "no chromium (scripts/setup.sh test installs it)";
  return "";
}

#define REQUIRE_NODE(browser)                            \
  do {                                                   \
    const std::string missing = node_missing(browser);   \
    if (!missing.empty()) GTEST_SKIP() << missing;       \
  } while (0)

struct dcc_case {
  std::string name;
  std::vector<uint8_t> bytes;
};

std::vector<uint8_t> encode(const dcc_enc_file &file) {
  std::vector<uint8_t> bytes;
  std::string error;
  EXPECT_TRUE(dcc_encode(file, &bytes, &error)) << error;
  return bytes;
}

// Animations of the writer: several directions, sizes, compression flags,
// optional bytes and empty frames; one whose direction 1 has no pixels; the
// bundled example.
std::vector<dcc_case> writer_files() {
  std::vector<dcc_case> files;
  dcc_fixture_options options;
  options.max_directions = 4;
  options.max_frames = 6;
  for (uint32_t seed : {3u, 11u, 29u}) {
    files.push_back({"random-" + std::to_string(seed) + ".dcc", encode(dcc_fixture_random_animation(seed, options))});
  }
  options.empty_frames = true;
  options.max_side = 70;
  files.push_back({"empty frames.dcc", encode(dcc_fixture_random_animation(7, options))});
  dcc_fixture_options two = options;
  two.empty_frames = false;
  two.max_directions = 3;
  dcc_enc_file holed = dcc_fixture_random_animation(5, two);
  while (holed.directions.size() < 3) holed.directions.push_back(holed.directions[0]);
  for (dcc_enc_frame &f : holed.directions[1].frames) {
    f.width = 0, f.height = 4, f.xoffset = 0, f.yoffset = 3, f.bottom_up = 0;
    f.pixels.clear();
  }
  files.push_back({"no-pixels-in-d01.dcc", encode(holed)});
  // Frame header values of 32 bits, past what a 32-bit long holds: the
  // report prints them alike on every platform.
  dcc_enc_file wide = dcc_fixture_random_animation(13, two);
  for (dcc_enc_direction &dir : wide.directions)
    for (dcc_enc_frame &f : dir.frames) f.variable0 = 0xFFFFFFF0u, f.coded_bytes = 0x80000001u;
  files.push_back({"wide-header-values.dcc", encode(wide)});
  files.push_back({"walker.dcc", test::read_file(fs::path(KOVRAST_EXAMPLES_DIR) / "walker.dcc")});
  return files;
}

// A writer's file cut short, as a failed download leaves it.
dcc_case cut(const dcc_case &file, size_t size, const std::string &name) {
  dcc_case c{name, file.bytes};
  c.bytes.resize(std::min(size, c.bytes.size()));
  return c;
}

std::string json_string(const std::string &s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// Each frame image of kovrast in `folder`, read with Allegro, as a canvas
// holds it: RGBA of `palette`'s colours, index 0 clear (0, 0, 0, 0), written
// as dDD-fFFF.rgba into `into`; the directions' JSON that names them.
std::string frames_as_rgba(const fs::path &folder, const palette8 &palette, const fs::path &into) {
  std::string directions;
  for (int d = 0; d < 32; ++d) {
    std::string frames;
    int width = 0, height = 0, count = 0;
    for (int f = 0; f < 256; ++f) {
      char name[32];
      snprintf(name, sizeof name, "d%02i-f%03i.pcx", d, f);
      if (!fs::exists(folder / name)) break;
      indexed_image image;
      palette8 rounded;
      pack_error message;
      if (!read_pcx((folder / name).string(), &image, &rounded, &message)) {
        ADD_FAILURE() << message.text;
        return "";
      }
      std::vector<uint8_t> rgba;
      for (uint8_t index : image.pixels) {
        const rgb8 c = index ? palette[index] : rgb8{};
        rgba.insert(rgba.end(), {c.r, c.g, c.b, static_cast<uint8_t>(index ? 255 : 0)});
      }
      snprintf(name, sizeof name, "d%02i-f%03i.rgba", d, f);
      test::write_file(into / name, rgba);
      frames += std::string(count++ ? ", " : "") + json_string((into / name).string());
      width = image.width, height = image.height;
    }
    if (count)
      directions += std::string(directions.empty() ? "" : ", ") + "{\"direction\": " + std::to_string(d) +
                    ", \"w\": " + std::to_string(width) + ", \"h\": " + std::to_string(height) +
                    ", \"frames\": [" + frames + "]}";
  }
  return directions;
}


std::string box_json(const kovrast_box &b) {
  return "[" + std::to_string(b.x) + ", " + std::to_string(b.y) + ", " + std::to_string(b.width) + ", " +
         std::to_string(b.height) + "]";
}

// What the native library gives for the file at `path`, under the page's
// memory cap, into `out`: facts.json, error.txt, report.txt and each
// decoded frame as dDD-fFFF.raw (palette indexes at the direction box's size).
void native_dump(const fs::path &path, const fs::path &out) {
  fs::create_directories(out);
  kovrast_set_memory_cap(KOVRAST_WEB_MEMORY_CAP);
  kovrast_file *file = kovrast_open_path(path.c_str());
  ASSERT_NE(file, nullptr);
  test::write_text(out / "error.txt", kovrast_error(file));
  size_t size = 0;
  char *report = kovrast_report_string(file, &size);
  ASSERT_NE(report, nullptr);
  test::write_text(out / "report.txt", std::string(report, size));
  kovrast_free(report);
  std::string facts = "{\"failed\": " + std::to_string(kovrast_failed(file)) +
                      ", \"directions\": " + std::to_string(kovrast_directions(file)) +
                      ", \"frames\": " + std::to_string(kovrast_frames_per_direction(file)) +
                      ", \"box\": " + box_json(kovrast_file_box(file)) + ", \"dirs\": [";
  for (int d = 0; d < kovrast_directions(file); ++d) {
    const kovrast_box box = kovrast_direction_box(file, d);
    // No frame of a box larger than the cap was decoded: its pixels are not asked for into memory.
    const int64_t area = int64_t{std::max(0, box.width)} * std::max(0, box.height);
    std::vector<uint8_t> pixels(area <= KOVRAST_WEB_MEMORY_CAP ? static_cast<size_t>(std::max<int64_t>(area, 1)) : 0);
    uint8_t *into = area <= KOVRAST_WEB_MEMORY_CAP ? pixels.data() : nullptr;
    facts += std::string(d ? ", " : "") + "{\"box\": " + box_json(box) + ", \"frames\": [";
    for (int f = 0; f < kovrast_frames_per_direction(file); ++f) {
      size_t optional = 0;
      const uint8_t *bytes = kovrast_frame_optional_bytes(file, d, f, &optional);
      std::string hex;
      for (size_t i = 0; i < optional; ++i) {
        char two[3];
        snprintf(two, sizeof two, "%02x", bytes[i]);
        hex += two;
      }
      const bool decoded = kovrast_frame_pixels(file, d, f, into, static_cast<size_t>(box.width)) == 0;
      if (decoded) {
        char name[32];
        snprintf(name, sizeof name, "d%02i-f%03i.raw", d, f);
        test::write_file(out / name, std::vector<uint8_t>(pixels.begin(), pixels.begin() + area));
      }
      facts += std::string(f ? ", " : "") + "{\"box\": " + box_json(kovrast_frame_box(file, d, f)) +
               ", \"xoffset\": " + std::to_string(kovrast_frame_xoffset(file, d, f)) +
               ", \"yoffset\": " + std::to_string(kovrast_frame_yoffset(file, d, f)) + ", \"optional\": \"" + hex +
               "\", \"decoded\": " + (decoded ? "true" : "false") + "}";
    }
    facts += "]}";
  }
  test::write_text(out / "facts.json", facts + "]}");
  kovrast_close(file);
}

test::run_result node(const fs::path &script, const std::vector<std::string> &args, const fs::path &cwd) {
  std::vector<std::string> all = {"node", script.string()};
  all.insert(all.end(), args.begin(), args.end());
  return test::run("/usr/bin/env", all, cwd);
}

TEST(WebDecoder, GivesWhatTheNativeLibraryGives) {
  REQUIRE_NODE(false);
  test::temp_dir w;
  std::vector<dcc_case> files = writer_files();
  const size_t whole = files.size();
  for (size_t i = 0; i < whole; ++i)
    for (size_t size : {size_t{0}, size_t{9}, size_t{40}, files[i].bytes.size() / 2, files[i].bytes.size() - 1})
      files.push_back(cut(files[i], size, "cut-" + std::to_string(size) + "-" + files[i].name));
  for (const std::string &name : test::file_names(KOVRAST_REGRESSIONS, ".dcc"))
    files.push_back({"kept-" + name, test::read_file(fs::path(KOVRAST_REGRESSIONS) / name)});

  std::string manifest = "[";
  for (size_t i = 0; i < files.size(); ++i) {
    const fs::path path = w.path / "in" / files[i].name;
    test::write_file(path, files[i].bytes);
    const fs::path out = w.path / "native" / std::to_string(i);
    native_dump(path, out);
    manifest += std::string(i ? ", " : "") + "{\"path\": " + json_string(path.string()) +
                ", \"native\": " + json_string(out.string()) + "}";
  }
  test::write_text(w.path / "manifest.json", manifest + "]");
  const test::run_result r =
      node(web_tests / "compare_native.mjs",
           {KOVRAST_WEB_DECODER, std::to_string(KOVRAST_WEB_MEMORY_CAP), (w.path / "manifest.json").string()}, w.path);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find(std::to_string(files.size()) + " files, each as the native library gives it"),
            std::string::npos)
      << r.out;
}

// The tests' palette file: index i of its own colour (test::distinct_palette),
// as act1.dat stores it (blue, green, red).
std::vector<uint8_t> palette_file_bytes(const palette8 &palette) {
  std::vector<uint8_t> bytes;
  for (const rgb8 &c : palette) bytes.insert(bytes.end(), {c.b, c.g, c.r});
  return bytes;
}

TEST(WebPage, ShowsKovrastsFramesAndReportAndExportsKovrastBatchsFiles) {
  REQUIRE_NODE(true);
  test::temp_dir w;
  const palette8 palette = test::distinct_palette();
  test::write_file(w.path / "act1.dat", palette_file_bytes(palette));
  std::vector<dcc_case> files = writer_files();
  files.push_back(cut(files.back(), 60, "cut.dcc"));

  std::string manifest = "{\"page\": " + json_string(KOVRAST_WEB_PAGE) +
                         ", \"palette\": " + json_string((w.path / "act1.dat").string()) +
                         ", \"fileCap\": " + std::to_string(KOVRAST_WEB_FILE_CAP) + ", \"files\": [";
  std::vector<std::string> batch_args = {"-q", "--png", "--gif", "--sheet", "-o", (w.path / "batch").string()};
  for (size_t i = 0; i < files.size(); ++i) {
    const dcc_case &file = files[i];
    const fs::path folder = w.path / "kovrast" / std::to_string(i);
    fs::create_directories(folder);
    test::write_file(folder / file.name, file.bytes);
    fs::copy_file(w.path / "act1.dat", folder / "act1.dat");
    test::write_file(w.path / "in" / file.name, file.bytes);
    const test::run_result k = test::run(KOVRAST_EXE, {file.name}, folder);
    const bool failed = k.status != 0;
    ASSERT_EQ(failed, file.name == "cut.dcc") << file.name << ": " << k.out;
    test::write_text(folder / "stdout.txt", k.out);
    std::string error;
    if (failed) {
      ASSERT_EQ(k.out.rfind("Fatal error while decoding " + file.name + " :\n", 0), 0u) << k.out;
      error = k.out.substr(0, k.out.find("\n\n") + 1);
    }
    test::write_text(folder / "error.txt", error);

    // Each frame image of kovrast, read with Allegro, as the canvas holds it.
    const std::string directions = frames_as_rgba(folder, palette, folder);
    const std::string stem = file.name.substr(0, file.name.rfind('.'));
    manifest += std::string(i ? ", " : "") + "{\"name\": " + json_string(file.name) +
                ", \"path\": " + json_string((w.path / "in" / file.name).string()) +
                ", \"failed\": " + (failed ? "true" : "false") +
                ", \"stdout\": " + json_string((folder / "stdout.txt").string()) +
                ", \"error\": " + json_string((folder / "error.txt").string()) +
                ", \"batch\": " + json_string((w.path / "batch" / stem).string()) +
                ", \"directions\": [" + directions + "]}";
    if (!failed) batch_args.push_back((w.path / "in" / file.name).string());
  }
  const test::run_result b = test::run(KOVRAST_BATCH_EXE, batch_args, w.path);
  ASSERT_EQ(b.status, 0) << b.out << b.err;

  // A file's sheet in pages just large enough for its largest direction
  // box, the first file that needs several: what the page exports with that
  // size.
  std::string paged_name, paged_size, paged_folder;
  for (const dcc_case &file : files) {
    kovrast_file *opened = kovrast_open_memory(file.bytes.data(), file.bytes.size());
    if (opened == nullptr) continue;
    int side = 0;
    for (int d = 0; d < kovrast_directions(opened); ++d) {
      const kovrast_box box = kovrast_direction_box(opened, d);
      side = std::max({side, box.width, box.height});
    }
    kovrast_close(opened);
    const std::string size = std::to_string(std::max(16, side + 2));
    const fs::path out = w.path / "paged" / file.name;
    const test::run_result r = test::run(
        KOVRAST_BATCH_EXE, {"-q", "--sheet", "--max-size", size, "-o", out.string(), (w.path / "in" / file.name).string()},
        w.path);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const fs::path folder = out / file.name.substr(0, file.name.rfind('.'));
    if (!fs::exists(folder / "sheet-1.png")) continue;
    paged_name = file.name, paged_size = size, paged_folder = folder.string();
    break;
  }
  ASSERT_FALSE(paged_name.empty()) << "no file whose sheet takes several pages";

  // A file past the page's cap, holding no data (sparse): refused on its size alone.
  const fs::path big = w.path / "huge.dcc";
  test::write_file(big, {});
  fs::resize_file(big, static_cast<uintmax_t>(KOVRAST_WEB_FILE_CAP) + 1);
  manifest += "], \"paged\": {\"name\": " + json_string(paged_name) + ", \"maxSize\": " + paged_size +
              ", \"batch\": " + json_string(paged_folder) + "}" +
              ", \"big\": " + json_string(big.string()) +
              ", \"downloads\": " + json_string((w.path / "downloads").string()) +
              ", \"examplePalette\": " + json_string((fs::path(KOVRAST_EXAMPLES_DIR) / "act1.dat").string()) + "}";
  test::write_text(w.path / "manifest.json", manifest);

  const char *shot = getenv("KOVRAST_VIEW_SCREENSHOT");
  std::vector<std::string> args = {(w.path / "manifest.json").string()};
  if (shot) args.push_back(shot);
  const test::run_result page = node(browser_dir / "view_page.mjs", args, browser_dir);
  EXPECT_EQ(page.status, 0) << page.out << page.err;
}

// kovrast-batch's index page, built with the page's decoder, decodes an
// entry's DCC file given to its detail view and draws it in another palette.
TEST(WebIndexPage, DecodesAnEntrysFileAndDrawsItInAnotherPalette) {
  REQUIRE_NODE(true);
  test::temp_dir w;
  const palette8 tree = test::distinct_palette();
  palette8 other;
  for (int i = 0; i < 256; ++i) other[i] = {static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i / 2 + 60),
                                            static_cast<uint8_t>(i * 7)};
  test::write_file(w.path / "act1.dat", palette_file_bytes(tree));
  test::write_file(w.path / "other.dat", palette_file_bytes(other));
  const std::vector<dcc_case> files = writer_files();
  const dcc_case &walker = files.back(), &random = files.front();
  test::write_file(w.path / walker.name, walker.bytes);
  test::write_file(w.path / random.name, random.bytes);
  const test::run_result b = test::run(KOVRAST_BATCH_EXE, {"-q", "--index", "-o", "out", walker.name}, w.path);
  ASSERT_EQ(b.status, 0) << b.out << b.err;

  // kovrast's frames in the other palette.
  const fs::path folder = w.path / "out/walker";
  const std::string directions = frames_as_rgba(folder, other, w.path);
  ASSERT_FALSE(directions.empty());
  test::write_text(w.path / "manifest.json",
                   "{\"entry\": \"walker\", \"dcc\": " + json_string((w.path / walker.name).string()) +
                       ", \"other\": " + json_string((w.path / random.name).string()) +
                       ", \"palette\": " + json_string((w.path / "other.dat").string()) +
                       ", \"directions\": [" + directions + "]}");
  const test::run_result page = node(browser_dir / "index_decode.mjs",
                                     {(w.path / "out/index.html").string(), (w.path / "manifest.json").string()},
                                     browser_dir);
  EXPECT_EQ(page.status, 0) << page.out << page.err;
}

}  // namespace
