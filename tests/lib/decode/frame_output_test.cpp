// Frame image output: the copy kept in the frame record, the palette read
// from "act1.dat", the image file's name and what the library reads back.
#define ALLEGRO_NO_MAGIC_MAIN
#include <allegro.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dcc_frame_output.h"
#include "test_support.h"

namespace {

// An 8-bit bitmap drawn from rows of hexadecimal digits.
BITMAP *bitmap_of(const std::vector<std::string> &rows) {
  const int h = static_cast<int>(rows.size());
  const int w = h ? static_cast<int>(rows[0].size()) : 0;
  BITMAP *bmp = create_bitmap(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) putpixel(bmp, x, y, std::stoi(rows[static_cast<size_t>(y)].substr(static_cast<size_t>(x), 1), nullptr, 16));
  return bmp;
}

struct bitmap_ptr {
  BITMAP *bmp;
  ~bitmap_ptr() { destroy_bitmap(bmp); }
};

// A record with room for frame f of direction d, so that its release
// destroys the kept copy.
void make_room(dcc_file_rec *rec, int d, int f) {
  rec->directions = static_cast<uint8_t>(d + 1);
  rec->frames_per_dir = f + 1;
}

struct component {
  int r, g, b;
};
void expect_palette(const PALETTE &palette, const component (&expected)[256]) {
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(palette[i].r, expected[i].r) << "index " << i;
    EXPECT_EQ(palette[i].g, expected[i].g) << "index " << i;
    EXPECT_EQ(palette[i].b, expected[i].b) << "index " << i;
  }
}

TEST(FrameOutput, ImageWithThePaletteOfTheFile) {
  test::temp_dir dir;
  test::in_directory cd(dir.path);
  // Bytes in file order: blue, green, red, each made 6 bits.
  test::write_file("act1.dat", test::palette_file({{7, 8, 16, 252}, {12, 255, 4, 3}}));
  test::record_ptr rec({});
  make_room(rec.get(), 0, 0);
  bitmap_ptr frame{bitmap_of({"7c0", "c71"})};

  EXPECT_EQ(dcc_save_frame(rec.get(), 0, 0, frame.bmp), 0);
  test::pcx_image image = test::load_image("d00-f000.pcx");
  ASSERT_TRUE(image.loaded);
  EXPECT_EQ(image.depth, 8);
  EXPECT_EQ(image.rows, (std::vector<std::string>{"7c0", "c71"}));
  component expected[256] = {};
  expected[7] = {63, 4, 2};
  expected[12] = {0, 1, 63};
  expect_palette(image.palette, expected);
}

TEST(FrameOutput, ShortPaletteFileGivesZeroPastItsEnd) {
  test::temp_dir dir;
  test::in_directory cd(dir.path);
  // Three whole entries and the blue byte of a fourth.
  test::write_file("act1.dat", {40, 80, 120, 44, 84, 124, 48, 88, 128, 252});
  test::record_ptr rec({});
  make_room(rec.get(), 0, 0);
  bitmap_ptr frame{bitmap_of({"0123"})};

  EXPECT_EQ(dcc_save_frame(rec.get(), 0, 0, frame.bmp), 0);
  test::pcx_image image = test::load_image("d00-f000.pcx");
  ASSERT_TRUE(image.loaded);
  EXPECT_EQ(image.rows, std::vector<std::string>{"0123"});
  component expected[256] = {};
  expected[0] = {30, 20, 10};
  expected[1] = {31, 21, 11};
  expected[2] = {32, 22, 12};
  expected[3] = {0, 0, 63};
  expect_palette(image.palette, expected);
}

// Without a palette file no image is written and nothing is reported, but
// the frame is kept.
TEST(FrameOutput, MissingPaletteFileWritesNoImage) {
  test::temp_dir dir;
  test::in_directory cd(dir.path);
  test::record_ptr rec({});
  make_room(rec.get(), 0, 0);
  bitmap_ptr frame{bitmap_of({"12", "34"})};
  strcpy(dcc_error, "text of an earlier failure\n");

  EXPECT_EQ(dcc_save_frame(rec.get(), 0, 0, frame.bmp), 1);
  EXPECT_EQ(std::string(dcc_error), "text of an earlier failure\n");
  EXPECT_EQ(test::bitmap_rows(rec->frame[0][0].bmp), (std::vector<std::string>{"12", "34"}));
  EXPECT_TRUE(test::pcx_files(dir.path).empty());
}

// The kept frame is a copy: the bitmap handed in is reused for the next frame.
TEST(FrameOutput, KeepsACopyOfTheFrame) {
  test::temp_dir dir;
  test::in_directory cd(dir.path);
  test::write_file("act1.dat", test::palette_file({}));
  test::record_ptr rec({});
  make_room(rec.get(), 0, 0);
  bitmap_ptr frame{bitmap_of({"123", "456"})};

  EXPECT_EQ(dcc_save_frame(rec.get(), 0, 0, frame.bmp), 0);
  clear_to_color(frame.bmp, 9);
  ASSERT_NE(rec->frame[0][0].bmp, frame.bmp);
  EXPECT_EQ(test::bitmap_rows(rec->frame[0][0].bmp), (std::vector<std::string>{"123", "456"}));
  EXPECT_EQ(test::load_image("d00-f000.pcx").rows, (std::vector<std::string>{"123", "456"}));
}

// A frame of a direction box 0 pixels wide or high has no PCX form: it is
// kept, and no file is written.
TEST(FrameOutput, EmptyFrameIsKeptButNotWritten) {
  test::temp_dir dir;
  test::in_directory cd(dir.path);
  test::write_file("act1.dat", test::palette_file({}));
  for (const auto &size : {std::pair<int, int>{0, 3}, {3, 0}}) {
    test::record_ptr rec({});
    make_room(rec.get(), 0, 0);
    bitmap_ptr frame{create_bitmap(size.first, size.second)};
    ASSERT_NE(frame.bmp, nullptr);

    EXPECT_EQ(dcc_save_frame(rec.get(), 0, 0, frame.bmp), 0);
    ASSERT_NE(rec->frame[0][0].bmp, nullptr);
    EXPECT_EQ(rec->frame[0][0].bmp->w, size.first);
    EXPECT_EQ(rec->frame[0][0].bmp->h, size.second);
    EXPECT_TRUE(test::pcx_files(dir.path).empty());
  }
}

struct name_case {
  int d, f;
  const char *name;
};
const name_case name_cases[] = {{0, 0, "d00-f000.pcx"}, {7, 12, "d07-f012.pcx"}, {31, 255, "d31-f255.pcx"}};

class FrameFileName : public ::testing::TestWithParam<name_case> {};

// The file is named after the direction and the frame, and replaces a file
// of that name.
TEST_P(FrameFileName, NamesTheWrittenImage) {
  const name_case &c = GetParam();
  char name[16];
  dcc_frame_file_name(c.d, c.f, name);
  EXPECT_STREQ(name, c.name);

  test::temp_dir dir;
  test::in_directory cd(dir.path);
  test::write_file("act1.dat", test::palette_file({}));
  test::write_file(c.name, {'o', 'l', 'd'});
  test::record_ptr rec({});
  make_room(rec.get(), c.d, c.f);
  bitmap_ptr frame{bitmap_of({"5"})};
  EXPECT_EQ(dcc_save_frame(rec.get(), c.d, c.f, frame.bmp), 0);
  EXPECT_EQ(test::pcx_files(dir.path), std::vector<std::string>{c.name});
  EXPECT_EQ(test::load_image(c.name).rows, std::vector<std::string>{"5"});
  EXPECT_NE(rec->frame[c.d][c.f].bmp, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Numbers, FrameFileName, ::testing::ValuesIn(name_cases),
                         [](const ::testing::TestParamInfo<name_case> &info) {
                           return std::string(info.param.name).substr(0, 8).replace(3, 1, "_");
                         });

}  // namespace
