// The rules of lib/format that every layer places pixels and names files by:
// the cutting of a side into cells (against the test reader's own cutting,
// told as cutting at the grid lines), the frame box and the union of boxes as
// the decoder's wrapping arithmetic gives them, the box of non-zero pixels,
// the palette file's colours and the names of the frame images.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "dcc_fixture_reader.h"
#include "dcc_geometry.h"
#include "dcc_output_names.h"
#include "dcc_palette.h"

namespace {

std::vector<int32_t> pieces_of(const dcc_pieces &p) {
  std::vector<int32_t> sizes;
  for (int32_t i = 0; i < p.count; ++i) sizes.push_back(p.size_of(i));
  return sizes;
}

TEST(DccGeometry, FramesAreCutOnTheGridOfTheDirectionBox) {
  struct {
    int32_t offset, length;
    std::vector<int32_t> pieces;
  } cases[] = {
      {0, 4, {4}},       {0, 5, {5}},       {0, 6, {4, 2}},    {0, 9, {4, 5}},    {0, 10, {4, 4, 2}},
      {1, 4, {4}},       {1, 8, {3, 5}},    {3, 2, {2}},       {3, 6, {1, 5}},    {5, 12, {3, 4, 5}},
      {7, 9, {1, 4, 4}}, {2, 0, {0}},       {0, 1, {1}},       {2, 3, {3}},       {2, 7, {2, 5}},
  };
  for (const auto &c : cases)
    EXPECT_EQ(pieces_of(dcc_frame_pieces(c.offset, c.length)), c.pieces) << c.offset << " " << c.length;
  // The test reader cuts the same way, told as cutting at the grid lines.
  for (int32_t offset = 0; offset < 12; ++offset)
    for (int32_t length = 0; length < 40; ++length)
      EXPECT_EQ(pieces_of(dcc_frame_pieces(offset, length)), dcc_fixture_cut(offset, length))
          << offset << " " << length;
  EXPECT_EQ(dcc_buffer_pieces(0).count, 1);
  EXPECT_EQ(dcc_buffer_pieces(4).count, 1);
  EXPECT_EQ(dcc_buffer_pieces(5).count, 2);
  EXPECT_EQ(pieces_of(dcc_buffer_pieces(9)), (std::vector<int32_t>{4, 4, 1}));
}

TEST(DccGeometry, FrameBoxesAndTheirUnionAreTheDecodersWrappingOnes) {
  dcc_frame_facts f = {};
  f.width = 5, f.height = 3, f.xoffset = -2, f.yoffset = 10;  // bottom_up 0: yoffset is the bottom row
  dcc_box_rec b = dcc_frame_box(f);
  EXPECT_EQ(std::vector<int32_t>({b.xmin, b.ymin, b.xmax, b.ymax, b.width, b.height}),
            std::vector<int32_t>({-2, 8, 2, 10, 5, 3}));
  f.bottom_up = 1;  // yoffset is the top row
  b = dcc_frame_box(f);
  EXPECT_EQ(std::vector<int32_t>({b.ymin, b.ymax}), std::vector<int32_t>({10, 12}));
  EXPECT_TRUE(dcc_box_fits(dcc_frame_box_wide(f)));
  f.xoffset = std::numeric_limits<int32_t>::max();  // xmax past 32 bits
  EXPECT_FALSE(dcc_box_fits(dcc_frame_box_wide(f)));

  dcc_box_rec u = dcc_box_union_start();
  dcc_box_union_finish(&u);
  EXPECT_EQ(std::vector<int32_t>({u.width, u.height}), std::vector<int32_t>({2, 2})) << "no members";
  u = dcc_box_union_start();
  dcc_box_union_add(&u, {0, 0, 3, 3, 4, 4});
  dcc_box_union_add(&u, {-5, 2, -1, 9, 5, 8});
  dcc_box_union_finish(&u);
  EXPECT_EQ(std::vector<int32_t>({u.xmin, u.ymin, u.xmax, u.ymax, u.width, u.height}),
            std::vector<int32_t>({-5, 0, 3, 9, 9, 10}));
}

TEST(DccGeometry, TheOpaqueBoxIsTheBoxOfThePixelsOtherThanZero) {
  // 5 x 4 pixels, 8 bytes a row.
  std::vector<uint8_t> image(8 * 4, 9);  // the bytes past each row's 5 pixels are not the image's
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) image[static_cast<size_t>(y * 8 + x)] = 0;
  dcc_box_rec box;
  EXPECT_FALSE(dcc_opaque_box(image.data(), 5, 4, 8, &box));
  image[1 * 8 + 3] = 4;
  image[2 * 8 + 1] = 7;
  ASSERT_TRUE(dcc_opaque_box(image.data(), 5, 4, 8, &box));
  EXPECT_EQ(std::vector<int32_t>({box.xmin, box.ymin, box.xmax, box.ymax, box.width, box.height}),
            std::vector<int32_t>({1, 1, 3, 2, 3, 2}));
}

TEST(DccPalette, APaletteFileGivesBlueGreenRedAndZeroPastItsEnd) {
  const uint8_t bytes[] = {1, 2, 3, 4, 5};
  const palette8 p = dcc_palette_from_file_bytes(bytes, sizeof bytes);
  EXPECT_EQ(p[0], (rgb8{3, 2, 1}));
  EXPECT_EQ(p[1], (rgb8{0, 5, 4}));
  EXPECT_EQ(p[255], (rgb8{0, 0, 0}));
}

TEST(DccOutputNames, FrameImagesAndDirectionAnimationsAreNamedAndReadBack) {
  EXPECT_EQ(dcc_frame_image_name(3, 12, "png"), "d03-f012.png");
  EXPECT_EQ(dcc_frame_image_stem(31, 255), "d31-f255");
  EXPECT_EQ(dcc_direction_gif_name(7), "d07.gif");
  char name[DCC_FRAME_IMAGE_NAME_SIZE];
  EXPECT_EQ(dcc_frame_image_name(name, sizeof name, 31, 255), 12);
  EXPECT_STREQ(name, "d31-f255.pcx");
  int d = -1, f = -1;
  EXPECT_TRUE(dcc_parse_frame_image_name("d03-f012.pcx", "pcx", &d, &f));
  EXPECT_EQ(std::vector<int>({d, f}), std::vector<int>({3, 12}));
  for (const char *other : {"d03-f012.png", "d3-f012.pcx", "d03-f12.pcx", "d03_f012.pcx", "d0x-f012.pcx",
                            "d03-f012.pcx.bak", "x03-f012.pcx"})
    EXPECT_FALSE(dcc_parse_frame_image_name(other, "pcx", &d, &f)) << other;
  EXPECT_TRUE(dcc_parse_direction_gif_name("d31.gif", &d));
  EXPECT_EQ(d, 31);
  for (const char *other : {"d3.gif", "d031.gif", "d31.png", "dxx.gif"})
    EXPECT_FALSE(dcc_parse_direction_gif_name(other, &d)) << other;
}

}  // namespace
