// Round trips: animations made by the project's writer are decoded by the
// built tool in a temporary directory, and every PCX image it writes, read
// back with the graphics library's own load_pcx, must be the frame that the
// writer says the decoder draws. A failing round trip names its seed.
#include <allegro.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "dcc_encoder.h"
#include "dcc_fixture_animation.h"
#include "dcc_fixture_reader.h"
#include "test_support.h"

namespace {

// A palette of the tests' own: every index a different colour, the low two
// bits of each byte set, which the 6-bit palette of the images drops.
std::vector<uint8_t> test_palette() {
  std::vector<uint8_t> bytes(768);
  for (int i = 0; i < 256; ++i) {
    bytes[static_cast<size_t>(3 * i)] = static_cast<uint8_t>(i | 3);                // blue
    bytes[static_cast<size_t>(3 * i + 1)] = static_cast<uint8_t>((i * 7) | 3);      // green
    bytes[static_cast<size_t>(3 * i + 2)] = static_cast<uint8_t>((255 - i) | 3);    // red
  }
  return bytes;
}

// Empty when the tool decoded the file into exactly the expected images,
// otherwise what went wrong.
std::string round_trip(const dcc_enc_file &file) {
  std::vector<uint8_t> bytes;
  std::string error;
  if (!dcc_encode(file, &bytes, &error)) return "the writer refused the animation: " + error;
  test::temp_dir dir;
  test::write_file(dir.path / "anim.dcc", bytes);
  const std::vector<uint8_t> palette = test_palette();
  test::write_file(dir.path / "act1.dat", palette);
  test::run_result run = test::run_tool({"anim.dcc"}, dir.path);
  if (run.status != 0)
    return "kovrast ended with status " + std::to_string(run.status) + " (signal " + std::to_string(run.signal) +
           "):\n" + run.out.substr(0, 2000);

  const auto expected = dcc_expected_frames(file);
  std::vector<std::string> names;
  for (size_t d = 0; d < expected.size(); ++d)
    for (size_t f = 0; f < expected[d].size(); ++f) names.push_back(test::image_name(d, f));
  std::sort(names.begin(), names.end());
  if (test::pcx_files(dir.path) != names) return "the images written are not one per frame";

  for (size_t d = 0; d < expected.size(); ++d)
    for (size_t f = 0; f < expected[d].size(); ++f) {
      const std::string where = test::image_name(d, f) + ": ";
      PALETTE pal;
      BITMAP *bmp = load_pcx((dir.path / test::image_name(d, f)).c_str(), pal);
      if (bmp == nullptr) return where + "load_pcx cannot read it";
      const dcc_enc_image &want = expected[d][f];
      std::string problem;
      if (bitmap_color_depth(bmp) != 8) problem = "not an 8-bit image";
      else if (bmp->w != want.width || bmp->h != want.height)
        problem = std::to_string(bmp->w) + " x " + std::to_string(bmp->h) + " pixels, not " +
                  std::to_string(want.width) + " x " + std::to_string(want.height);
      for (int y = 0; problem.empty() && y < bmp->h; ++y)
        for (int x = 0; problem.empty() && x < bmp->w; ++x) {
          int got = bmp->line[y][x], wanted = want.pixels[static_cast<size_t>(y) * want.width + x];
          if (got != wanted)
            problem = "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is " + std::to_string(got) +
                      ", not " + std::to_string(wanted);
        }
      for (int i = 0; problem.empty() && i < 256; ++i)
        if (pal[i].b != palette[static_cast<size_t>(3 * i)] >> 2 ||
            pal[i].g != palette[static_cast<size_t>(3 * i + 1)] >> 2 ||
            pal[i].r != palette[static_cast<size_t>(3 * i + 2)] >> 2)
          problem = "palette entry " + std::to_string(i) + " differs from act1.dat";
      destroy_bitmap(bmp);
      if (!problem.empty()) return where + problem;
    }
  return "";
}

void expect_seeds(uint32_t first, uint32_t last, const dcc_fixture_options &options) {
  for (uint32_t seed = first; seed <= last; ++seed) {
    std::string failure = round_trip(dcc_fixture_random_animation(seed, options));
    EXPECT_EQ(failure, "") << "round trip of seed " << seed << " failed";
  }
}

TEST(DccRoundTrip, SeededAnimations) { expect_seeds(1, 120, dcc_fixture_options()); }

TEST(DccRoundTrip, SeededAnimationsWithEachCompressionFlag) {
  for (int flag = 0; flag < 4; ++flag) {
    dcc_fixture_options o;
    o.compression_flag = flag;
    SCOPED_TRACE("compression_flag " + std::to_string(flag));
    expect_seeds(1000 + 20 * static_cast<uint32_t>(flag), 1019 + 20 * static_cast<uint32_t>(flag), o);
  }
}

TEST(DccRoundTrip, SeededAnimationsWithEmptyFrames) {
  dcc_fixture_options o;
  o.empty_frames = true;
  expect_seeds(2000, 2029, o);
}

TEST(DccRoundTrip, SeededAnimationsOfLargeFrames) {
  dcc_fixture_options o;
  o.max_side = 180;
  o.max_directions = 2;
  o.max_frames = 4;
  expect_seeds(3000, 3009, o);
}

// Every cell new in every frame, over all 256 colours: exactly the 85,000
// pixel-buffer entries that a direction holds.
TEST(DccRoundTrip, FullPixelBuffer) {
  dcc_enc_file file;
  file.directions.resize(1);
  file.directions[0].compression_flag = 0;
  for (int f = 0; f < 17; ++f) {
    dcc_enc_frame frame;
    frame.width = 400;
    frame.height = 200;
    frame.yoffset = 199;
    for (uint32_t y = 0; y < frame.height; ++y)
      for (uint32_t x = 0; x < frame.width; ++x)
        frame.pixels.push_back(static_cast<uint8_t>(((x / 4) * 37 + (y / 4) * 11 + f * 5 + (x + 2 * y) % 4)));
    file.directions[0].frames.push_back(std::move(frame));
  }
  std::vector<uint8_t> bytes;
  std::vector<dcc_enc_direction_stats> stats;
  std::string error;
  ASSERT_TRUE(dcc_encode_with_stats(file, &bytes, &stats, &error)) << error;
  ASSERT_EQ(stats[0].nb_pixel_entries, 85000);
  EXPECT_EQ(round_trip(file), "");
}

// An equal_cell stream of exactly 2^20 - 1 bits, the largest that its size
// field holds: 205 repeated frames of 55 x 93 cells. One frame more is refused.
TEST(DccRoundTrip, StreamOfTheLargestSize) {
  dcc_enc_frame frame;
  frame.width = 220;
  frame.height = 372;
  frame.bottom_up = 1;
  for (uint32_t y = 0; y < frame.height; ++y)
    for (uint32_t x = 0; x < frame.width; ++x) frame.pixels.push_back(static_cast<uint8_t>((x / 4 + y / 4) % 3 + (x + y) % 2));
  dcc_enc_file file;
  file.directions.resize(1);
  file.directions[0].compression_flag = 2;
  file.directions[0].frames.assign(206, frame);
  std::vector<uint8_t> bytes;
  std::vector<dcc_enc_direction_stats> stats;
  std::string error;
  ASSERT_TRUE(dcc_encode_with_stats(file, &bytes, &stats, &error)) << error;
  ASSERT_EQ(stats[0].equal_cell_bits, DCC_MAX_STREAM_BITS);
  EXPECT_EQ(round_trip(file), "");
  file.directions[0].frames.push_back(frame);
  EXPECT_FALSE(dcc_encode(file, &bytes, &error));
  EXPECT_NE(error.find("the equal_cell stream takes 1053690 bits"), std::string::npos) << error;
}

// The largest file the record holds: 32 directions of 256 frames.
TEST(DccRoundTrip, ThirtyTwoDirectionsOf256Frames) {
  dcc_enc_file file;
  dcc_fixture_rng rng(99);
  file.directions.resize(32);
  for (size_t d = 0; d < 32; ++d) {
    file.directions[d].compression_flag = static_cast<int>(d % 4);
    for (int f = 0; f < 256; ++f) {
      dcc_enc_frame frame;
      frame.width = 1 + rng.below(3);
      frame.height = 1 + rng.below(3);
      frame.xoffset = rng.range(-2, 2);
      frame.yoffset = rng.range(-2, 2);
      frame.bottom_up = rng.below(2);
      for (int i = frame.width * frame.height; i > 0; --i) frame.pixels.push_back(static_cast<uint8_t>(rng.below(3) * 40));
      file.directions[d].frames.push_back(std::move(frame));
    }
  }
  EXPECT_EQ(round_trip(file), "");
}

// Files at the edges of what the format holds.
TEST(DccRoundTrip, EdgeFiles) {
  auto frame = [](int32_t w, int32_t h, int32_t x, int32_t y, int32_t bottom_up) {
    dcc_enc_frame f;
    f.width = w;
    f.height = h;
    f.xoffset = x;
    f.yoffset = y;
    f.bottom_up = bottom_up;
    for (int32_t i = 0; i < w * h; ++i) f.pixels.push_back(static_cast<uint8_t>(i % 7 == 0 ? 0 : 200 + i % 3));
    return f;
  };
  struct edge {
    const char *name;
    dcc_enc_file file;
  };
  std::vector<edge> cases;
  cases.push_back({"no direction", dcc_enc_file()});
  {
    dcc_enc_file f;
    f.directions.resize(3);
    cases.push_back({"directions without frames", f});
  }
  {
    dcc_enc_file f;
    f.facts.tag = INT32_MIN;
    f.facts.final_dc6_size = INT32_MAX;
    f.directions.resize(2);
    f.directions[0].outsize_coded = UINT32_MAX;
    f.directions[0].frames = {frame(5, 3, INT32_MIN, INT32_MAX, 0), frame(3, 6, INT32_MIN + 2, INT32_MAX - 1, 0)};
    f.directions[0].frames[0].variable0 = UINT32_MAX;
    f.directions[0].frames[1].coded_bytes = UINT32_MAX;
    f.directions[1].frames = {frame(4, 4, INT32_MAX - 3, INT32_MIN, 1), frame(2, 9, INT32_MAX - 1, INT32_MIN + 3, 1)};
    cases.push_back({"coordinates at the 32-bit limits", f});
  }
  {
    dcc_enc_file f;
    f.directions.resize(1);
    f.directions[0].frames = {frame(9, 9, -4, 4, 0), frame(6, 1, 0, 0, 1), frame(1, 6, 3, -3, 1)};
    std::vector<uint8_t> optional;
    for (int i = 0; i < 1000; ++i) optional.push_back(static_cast<uint8_t>(i * 13));
    f.directions[0].frames[1].set_optional(optional);
    cases.push_back({"a thousand optional bytes, one-pixel-wide frames", f});
  }
  for (const edge &c : cases) EXPECT_EQ(round_trip(c.file), "") << c.name;
}

// The bundled example, examples/walker.dcc with its palette examples/act1.dat.
// A cell left unchanged but placed elsewhere is carried from where its buffer
// cell last drew it. A frame of one 2 x 2 cell, moved by one pixel in each
// direction, moves by less than its own size: source and destination overlap,
// and the pixels must come out as copied through a separate buffer.
TEST(DccRoundTrip, CarriedCellsMovedByLessThanTheirSize) {
  struct move_case {
    const char *name;
    int32_t x0, y0, x1, y1;  // top-left corner of the cell in frame 0, then in frame 1
  };
  const move_case cases[] = {
      {"right", 0, 0, 1, 0},
      {"left", 1, 0, 0, 0},
      {"down", 0, 0, 0, 1},
      {"up", 0, 1, 0, 0},
  };
  for (const move_case &c : cases) {
    SCOPED_TRACE(c.name);
    dcc_enc_direction dir;
    dir.compression_flag = 3;
    for (auto [x, y] : {std::pair{c.x0, c.y0}, std::pair{c.x1, c.y1}}) {
      dcc_enc_frame f;
      f.xoffset = x;
      f.yoffset = y;
      f.bottom_up = 1;
      f.width = f.height = 2;
      f.pixels = {11, 22, 33, 44};  // four colours: each row and column distinct
      dir.frames.push_back(f);
    }
    dcc_enc_file file;
    file.directions = {dir};
    std::vector<uint8_t> bytes;
    std::vector<dcc_enc_direction_stats> stats;
    std::string error;
    ASSERT_TRUE(dcc_encode_with_stats(file, &bytes, &stats, &error)) << error;
    ASSERT_EQ(stats[0].nb_moved_cells, 1) << "the second frame's cell is not carried";
    EXPECT_EQ(round_trip(file), "");
  }
}

TEST(DccExample, CommittedFilesAreWhatTheGeneratorMakes) {
  test::temp_dir dir;
  test::run_result run = test::run_tool({dir.path.string()}, dir.path, KOVRAST_MAKE_EXAMPLE);
  ASSERT_EQ(run.status, 0) << run.err;
  for (const char *name : {"walker.dcc", "act1.dat"}) {
    std::vector<uint8_t> made = test::read_file(dir.path / name);
    EXPECT_FALSE(made.empty()) << name;
    EXPECT_TRUE(made == test::read_file(std::filesystem::path(KOVRAST_EXAMPLES_DIR) / name))
        << "examples/" << name << " is not what kovrast_make_example makes";
  }
}

TEST(DccExample, DecodesIntoFourDirectionsOfTwelveFrames) {
  const std::filesystem::path examples(KOVRAST_EXAMPLES_DIR);
  const std::vector<uint8_t> bytes = test::read_file(examples / "walker.dcc");
  const std::vector<uint8_t> palette = test::read_file(examples / "act1.dat");
  ASSERT_EQ(palette.size(), 768u);
  // The tests' own reader tells what each frame must look like.
  dcc_fixture_file read;
  std::string error;
  ASSERT_TRUE(dcc_fixture_read(bytes, &read, &error)) << error;
  ASSERT_EQ(read.dirs.size(), 4u);
  test::temp_dir dir;
  test::write_file(dir.path / "walker.dcc", bytes);
  test::write_file(dir.path / "act1.dat", palette);
  test::run_result run = test::run_tool({"walker.dcc"}, dir.path);
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(test::pcx_files(dir.path).size(), 48u);
  for (size_t d = 0; d < read.dirs.size(); ++d) {
    ASSERT_EQ(read.dirs[d].images.size(), 12u);
    for (size_t f = 0; f < 12; ++f) {
      PALETTE pal;
      BITMAP *bmp = load_pcx((dir.path / test::image_name(d, f)).c_str(), pal);
      ASSERT_NE(bmp, nullptr) << test::image_name(d, f);
      const dcc_enc_image &want = read.dirs[d].images[f];
      std::vector<uint8_t> got;
      if (bmp->w == want.width && bmp->h == want.height)
        for (int y = 0; y < bmp->h; ++y) got.insert(got.end(), bmp->line[y], bmp->line[y] + bmp->w);
      destroy_bitmap(bmp);
      EXPECT_TRUE(got == want.pixels) << test::image_name(d, f) << " differs";
      // A figure, not an empty frame.
      EXPECT_GT(std::count_if(got.begin(), got.end(), [](uint8_t p) { return p != 0; }), 300) << test::image_name(d, f);
    }
  }
}

}  // namespace
