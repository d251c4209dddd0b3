// The built tool run on small hand-made files in a scratch directory: the
// images it writes, read back with the library's PCX reader, its exit status
// and its silence on standard error.
#define ALLEGRO_NO_MAGIC_MAIN
#include <allegro.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace {

using image = std::vector<std::string>;

// Direction 0: a 6 x 5 frame of two cells (two bits and one bit a pixel),
// then a 4 x 5 frame whose cell is unchanged.
test::direction direction_0() {
  test::direction d;
  d.compression_flag = 2;
  d.pixel_values = {0, 3, 5, 9, 12};
  d.frames = {test::frame_at(6, 5, 0, 4, 0), test::frame_at(4, 5, 0, 4, 0)};
  d.equal_cell.put(1, 1);
  for (uint32_t inc : {1, 1, 1, 1, 2, 0}) test::put_increment(d.pixel_codes, inc);
  test::put_codes(d.pixel_codes, "0123 1230 2301 3012 0000", 2);
  test::put_codes(d.pixel_codes, "01 10 11 00 01", 1);
  return d;
}
const image d0_f0 = {"c95350", "953c05", "53c900", "3c9555", "cccc50"};
const image d0_f1 = {"c95300", "953c00", "53c900", "3c9500", "cccc00"};

// Direction 1, left of and above the origin: a 3 x 2 frame given by its top
// row, then a 2 x 4 frame given by its bottom row that changes one value.
test::direction direction_1() {
  test::direction d;
  d.pixel_values = {0, 1, 2, 3, 4, 5, 6, 7, 8};
  d.frames = {test::frame_at(3, 2, -3, -2, 1), test::frame_at(2, 4, -1, 1, 0)};
  d.pixel_mask.put(2, 4);
  for (uint32_t inc : {7, 0, 4}) test::put_increment(d.pixel_codes, inc);
  test::put_codes(d.pixel_codes, "011 100", 1);
  test::put_codes(d.pixel_codes, "01 10 00 11", 2);
  return d;
}
const image d1_f0 = {"7000", "0770", "0000", "0000"};
const image d1_f1 = {"0074", "0047", "0077", "0044"};

std::vector<uint8_t> animation(const std::vector<test::direction> &dirs) {
  test::file_header h;
  h.frames_per_dir = 2;
  return test::dcc_file(h, dirs);
}

// Entry i holds the bytes 4i, 8i, 252 - 4i for the indexes used: the
// components blue i, green 2i, red 63 - i.
void write_palette(const std::filesystem::path &dir) {
  std::vector<test::palette_entry> entries;
  for (int i = 0; i <= 12; ++i)
    entries.push_back({i, static_cast<uint8_t>(4 * i), static_cast<uint8_t>(8 * i), static_cast<uint8_t>(252 - 4 * i)});
  test::write_file(dir / "act1.dat", test::palette_file(entries));
}

void expect_image(const std::filesystem::path &path, const image &rows) {
  SCOPED_TRACE(path.filename().string());
  test::pcx_image read = test::load_image(path);
  ASSERT_TRUE(read.loaded);
  EXPECT_EQ(read.depth, 8);
  EXPECT_EQ(read.rows, rows);
  for (int i = 0; i < 256; ++i) {
    const bool used = i <= 12;
    EXPECT_EQ(read.palette[i].b, used ? i : 0) << "index " << i;
    EXPECT_EQ(read.palette[i].g, used ? 2 * i : 0) << "index " << i;
    EXPECT_EQ(read.palette[i].r, used ? 63 - i : 0) << "index " << i;
  }
}

TEST(EndToEnd, WritesEveryFrameOfEveryDirection) {
  test::temp_dir dir;
  test::write_file(dir.path / "anim.dcc", animation({direction_0(), direction_1()}));
  write_palette(dir.path);

  test::run_result r = test::run_tool({"anim.dcc"}, dir.path);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  const std::string tail = "\ndcc_error[] :\n";  // and no error after it
  EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
  EXPECT_EQ(test::pcx_files(dir.path),
            (std::vector<std::string>{"d00-f000.pcx", "d00-f001.pcx", "d01-f000.pcx", "d01-f001.pcx"}));
  expect_image(dir.path / "d00-f000.pcx", d0_f0);
  expect_image(dir.path / "d00-f001.pcx", d0_f1);
  expect_image(dir.path / "d01-f000.pcx", d1_f0);
  expect_image(dir.path / "d01-f001.pcx", d1_f1);
}

// Without "act1.dat" the run is the same, but writes no image.
TEST(EndToEnd, WithoutPaletteFileWritesNoImage) {
  const std::vector<uint8_t> file = animation({direction_0(), direction_1()});
  test::temp_dir with, without;
  test::write_file(with.path / "anim.dcc", file);
  test::write_file(without.path / "anim.dcc", file);
  write_palette(with.path);

  test::run_result expected = test::run_tool({"anim.dcc"}, with.path);
  test::run_result r = test::run_tool({"anim.dcc"}, without.path);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, expected.out);
  EXPECT_TRUE(test::pcx_files(without.path).empty());
}

// Images whose names are taken by folders can't be written, whoever runs the
// tool: the first is named, the others counted, every frame is still decoded
// and the other images written, and the run fails. No temporary file stays.
TEST(EndToEnd, ImagesThatCannotBeWrittenFailTheRun) {
  test::temp_dir dir;
  test::write_file(dir.path / "anim.dcc", animation({direction_0(), direction_1()}));
  write_palette(dir.path);
  for (const char *taken : {"d00-f001.pcx", "d01-f000.pcx", "d01-f001.pcx"})
    std::filesystem::create_directory(dir.path / taken);

  test::run_result r = test::run_tool({"anim.dcc"}, dir.path);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out.rfind("file_signature = ", 0), 0u) << "decoding itself did not fail";
  const std::string tail =
      "\ndcc_error[] :\n"
      "dcc_save_frame() : can't write d00-f001.pcx\n"
      "dcc_save_frame() : can't write 2 more images\n";
  EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
  for (const char *taken : {"d00-f001.pcx", "d01-f000.pcx", "d01-f001.pcx"})
    EXPECT_TRUE(std::filesystem::is_directory(dir.path / taken)) << taken;
  expect_image(dir.path / "d00-f000.pcx", d0_f0);
  for (const auto &entry : std::filesystem::directory_iterator(dir.path))
    EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
}

// A file cut inside the last frame's pixel codes: the images before it stay,
// the error comes first on standard output, and the status is 1.
TEST(EndToEnd, CutFileKeepsTheImagesBeforeTheFailure) {
  test::direction d1 = direction_1();
  const uint64_t all_bits = d1.bits().nbits;
  const uint64_t codes_start = all_bits - d1.pixel_codes.nbits;
  // On a byte boundary at least 4 bits before the end: inside the last
  // frame's 16 bits of codes.
  d1.cut_at_bit = static_cast<int64_t>((all_bits - 4) / 8 * 8);
  const std::string codes_size = std::to_string(static_cast<uint64_t>(d1.cut_at_bit) - codes_start);
  test::temp_dir dir;
  test::write_file(dir.path / "anim.dcc", animation({direction_0(), d1}));
  write_palette(dir.path);

  test::run_result r = test::run_tool({"anim.dcc"}, dir.path);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "");
  const std::string error = "dcc_read_bits() : want to read behind the end (" + codes_size + " >= " + codes_size +
                            ")\ndcc_make_frame() :\n   pixel_code_and_displacment bitstream, direction 1, frame 1, "
                            "curr_cell 0\n";
  const std::string head = "Fatal error while decoding anim.dcc :\n" + error + "\n";
  EXPECT_EQ(r.out.substr(0, head.size()), head);
  EXPECT_EQ(test::pcx_files(dir.path), (std::vector<std::string>{"d00-f000.pcx", "d00-f001.pcx", "d01-f000.pcx"}));
  expect_image(dir.path / "d00-f000.pcx", d0_f0);
  expect_image(dir.path / "d00-f001.pcx", d0_f1);
  expect_image(dir.path / "d01-f000.pcx", d1_f0);
}

// Two pixels far apart in 256 frames would ask for 256 kept copies of a
// 3000 x 3000 box: refused before any of it is allocated.
TEST(EndToEnd, DirectionTooLargeToHoldIsRefused) {
  test::direction d;
  d.codes[3] = d.codes[4] = 9;  // 16-bit offsets
  test::frame_header pixel = test::frame_at(1, 1, 0, 0, 0);
  d.frames.assign(256, pixel);
  d.frames[1] = test::frame_at(1, 1, 2999, 2999, 0);
  test::file_header h;
  h.frames_per_dir = 256;
  test::temp_dir dir;
  test::write_file(dir.path / "big.dcc", test::dcc_file(h, {d}));
  write_palette(dir.path);

  test::run_result r = test::run_tool({"big.dcc"}, dir.path);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "");
  const std::string head =
      "Fatal error while decoding big.dcc :\n"
      "dcc_fill_pixel_buffer() : direction 0 needs 2354629416 bytes or more for its bitmaps and cell grids with the "
      "directions decoded before it, more than the 2146435072 bytes that decoding may hold\n\n";
  EXPECT_EQ(r.out.substr(0, head.size()), head);
  EXPECT_TRUE(test::pcx_files(dir.path).empty());
}

// A direction box 0 pixels wide decodes, and writes no image.
TEST(EndToEnd, EmptyDirectionBoxWritesNoImage) {
  test::direction d;
  d.frames = {test::frame_at(0, 4, 0, 3, 0), test::frame_at(0, 4, 0, 3, 0)};
  d.pixel_codes.put(0, 4);  // frame 0's cell, 0 x 4 pixels, has no value
  d.pixel_mask.put(0, 4);   // frame 1's keeps it
  test::temp_dir dir;
  test::write_file(dir.path / "empty.dcc", animation({d}));
  write_palette(dir.path);

  test::run_result r = test::run_tool({"empty.dcc"}, dir.path);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("   box                 = (0, 0)  --->  (-1, 3)  =  0 * 4\n"), std::string::npos) << r.out;
  EXPECT_TRUE(test::pcx_files(dir.path).empty());
}

}  // namespace
