// Every kind of sprite that kovrast writes, read by npm's ase-parser under
// Node (tests/browser/ase_sprite.mjs): its frames, tags, palette, transparent
// index and cel pixels against the PCX frames that kovrast wrote of the same
// file and its report's boxes.
#include <gtest/gtest.h>

#include "aseprite_test_support.h"
#include "dcc_fixture_animation.h"
#include "dcc_output_names.h"
#include "files.h"
#include "palette_file.h"
#include "pcx_file.h"
#include "process.h"
#include "report_parser.h"
#include "temp_dir.h"

namespace {

using namespace asetest;

const fs::path browser_dir = KOVRAST_BROWSER_TESTS;

// What the sprite of `folder` should hold, from its PCX frames, report and palette file.
std::string expected_json(const fs::path &folder, int delay) {
  dcc_report report;
  pack_error read_error;
  // A failed read is recorded with ADD_FAILURE, since gtest's ASSERT macros need a function
  // returning void; the function then goes on with whatever was read.
  if (!read_report_file((folder / "report.txt").string(), &report, &read_error)) ADD_FAILURE() << read_error.text;
  palette8 pal;
  if (!read_palette_file((folder / "act1.dat").string(), &pal, &read_error)) ADD_FAILURE() << read_error.text;
  // The canvas is the union of the boxes of all directions that have pixels. The limits start
  // inverted, so the first such box replaces all four, and 64 bits keep the span of far-apart
  // 32-bit coordinates from overflowing.
  int64_t x0 = INT64_MAX, y0 = INT64_MAX, x1 = INT64_MIN, y1 = INT64_MIN;
  const std::vector<pack_direction_input> &directions = report.facts.directions;
  for (const pack_direction_input &d : directions) {
    const dcc_box_rec box = pack_direction_box(d);
    if (box.width > 0 && box.height > 0)
      x0 = std::min<int64_t>(x0, box.xmin), y0 = std::min<int64_t>(y0, box.ymin),
      x1 = std::max<int64_t>(x1, box.xmax), y1 = std::max<int64_t>(y1, box.ymax);
  }
  // No box had pixels: the canvas becomes a single pixel at (0, 0), as the sizes below add 1.
  if (x0 == INT64_MAX) x0 = y0 = x1 = y1 = 0;
  // Both edges are inclusive: x0 = -4 and x1 = 5 give a width of 10, and the origin written below
  // is then column 4.
  const int64_t w = x1 - x0 + 1, h = y1 - y0 + 1;
  std::string json = "{\"width\": " + std::to_string(w) + ", \"height\": " + std::to_string(h) +
                     ", \"delay\": " + std::to_string(delay) + ", \"origin\": [" + std::to_string(-x0) + ", " +
                     std::to_string(-y0) + "], \"palette\": [";
  for (int i = 0; i < 256; ++i)
    json += (i ? ", [" : "[") + std::to_string(pal[i].r) + ", " + std::to_string(pal[i].g) + ", " +
            std::to_string(pal[i].b) + "]";
  json += "], \"tags\": [";
  std::string frames;
  int first = 0;
  for (size_t d = 0; d < directions.size(); ++d) {
    const pack_direction_input &dir = directions[d];
    const dcc_box_rec box = pack_direction_box(dir);
    char name[8];
    // The remainder keeps the number to two digits, so the name fits its 8 bytes.
    std::snprintf(name, sizeof name, "d%02d", static_cast<int>(d) % 100);
    // A tag holds its first and last frame, both inclusive and counted across directions:
    // directions of 3 and 2 frames give 0 to 2 and 3 to 4.
    json += std::string(d ? ", " : "") + "[\"" + name + "\", " + std::to_string(first) + ", " +
            std::to_string(first + static_cast<int>(dir.frames.size()) - 1) + ", \"Forward\"]";
    first += static_cast<int>(dir.frames.size());
    for (size_t f = 0; f < dir.frames.size(); ++f) {
      // Index 0 fills whatever the direction's box does not cover. If that box is empty, the frame
      // stays all zeros and no PCX is opened.
      std::vector<uint8_t> canvas(static_cast<size_t>(w * h), 0);
      if (box.width > 0 && box.height > 0) {
        indexed_image image;
        // Filled by the read but not compared; the expected colours come from act1.dat.
        palette8 six;
        const fs::path pcx = folder / dcc_frame_image_name(static_cast<int>(d), static_cast<int>(f), "pcx");
        if (!read_pcx(pcx.string(), &image, &six, &read_error)) ADD_FAILURE() << read_error.text;
        // The image's top-left pixel belongs at the box's corner: with box.xmin = 2 and x0 = -4,
        // image column 0 lands in canvas column 6.
        for (int32_t y = 0; y < image.height; ++y)
          for (int32_t x = 0; x < image.width; ++x)
            canvas[static_cast<size_t>((box.ymin - y0 + y) * w + (box.xmin - x0 + x))] = image.at(x, y);
      }
      frames += std::string(frames.empty() ? "" : ", ") + "\"" + test::base64(canvas) + "\"";
    }
  }
  return json + "], \"frames\": [" + frames + "]}\n";
}

TEST(AseParser, ReadsEverySpriteAsThePcxFramesAre) {
  if (!fs::exists(browser_dir / "node_modules/ase-parser"))
    GTEST_SKIP() << "no " << (browser_dir / "node_modules/ase-parser").string() << " (scripts/setup.sh test installs it)";
  if (std::system("command -v node >/dev/null") != 0) GTEST_SKIP() << "no node (scripts/setup.sh test installs it)";
  test::temp_dir dir;
  std::vector<dcc_enc_file> files = {small_animation()};
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    dcc_fixture_options options;
    // Seeds 2, 4 and 6 allow empty frames.
    options.empty_frames = seed % 2 == 0;
    options.max_directions = 4;
    files.push_back(dcc_fixture_random_animation(seed, options));
  }
  // A direction whose box has no pixels beside one that has.
  dcc_enc_file empty = small_animation();
  // The pixels are cleared along with the width so that the two still agree.
  for (dcc_enc_frame &f : empty.directions[1].frames) f.width = 0, f.pixels.clear();
  files.push_back(empty);
  std::vector<std::string> args = {(browser_dir / "ase_sprite.mjs").string()};
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string name = "anim" + std::to_string(i);
    ASSERT_EQ(unpack(files[i], dir.path, name), "");
    std::vector<uint8_t> sprite;
    // Each file gets its own delay, 40 to 47 ms for the eight files, so a constant one in the
    // sprites would not match.
    const int delay = 40 + static_cast<int>(i);
    ASSERT_EQ(sprite_of(dir.path / name, &sprite, static_cast<uint16_t>(delay)), "");
    test::write_file(dir.path / (name + ".aseprite"), sprite);
    test::write_text(dir.path / (name + ".json"), expected_json(dir.path / name, delay));
    // The script takes its arguments in pairs, a sprite followed by its expected JSON.
    args.push_back((dir.path / (name + ".aseprite")).string());
    args.push_back((dir.path / (name + ".json")).string());
  }
  const test::run_result r = test::run("/usr/bin/env", [&] {
    std::vector<std::string> a = {"node"};
    a.insert(a.end(), args.begin(), args.end());
    return a;
  }(), browser_dir);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  // The count also catches a script that ends with status 0 after reading too few sprites.
  EXPECT_EQ(r.out, std::to_string(files.size()) + " sprites read\n") << r.err;
}

}  // namespace
