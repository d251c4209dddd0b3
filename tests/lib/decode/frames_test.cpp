// The second decoding stage: the frames drawn from the pixel-buffer entries
// and the pixel codes, cells carried over from frame to frame or cleared, and
// what each kept frame holds.
#define ALLEGRO_NO_MAGIC_MAIN
#include <allegro.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "dcc_decode.h"
#include "test_support.h"

namespace {

using image = std::vector<std::string>;

test::frame_header frame_box(uint32_t width, uint32_t height, int32_t xoffset) {
  test::frame_header f;
  f.width = width;
  f.height = height;
  f.xoffset = xoffset;
  f.yoffset = static_cast<int32_t>(height) - 1;  // rows 0 to height - 1
  return f;
}

// Palette indexes 0, 2, 4, ... 14 for the value indexes 0 to 7, so that a
// drawn pixel shows that it went through the direction's table.
const std::vector<int> even_values = {0, 2, 4, 6, 8, 10, 12, 14};

// Frame 0's 4 x 4 cell with values 1, 2, 3, 4 (palette 8, 6, 4, 2 from code 0
// to 3) and a different code in every pixel of a row.
void put_four_value_cell(test::direction &d) {
  for (int i = 0; i < 4; ++i) test::put_increment(d.pixel_codes, 1);
}
const char *four_value_codes = "0123 1230 2301 3012";
const image four_value_rows = {"8642", "6428", "4286", "2864"};

struct frames_case {
  const char *name;
  test::direction (*build)();
  std::vector<image> frames;  // each kept frame, the size of the direction box
  image picture;              // the direction bitmap after the last frame
};

const frames_case frames_cases[] = {
    {"two_bit_and_one_bit_codes",
     [] {
       // One frame of two cells, 4 x 5 and 2 x 5 (a last row of 1 joins the
       // row before it). The first has four values, so two bits a pixel; the
       // second one value, so one bit a pixel.
       test::direction d;
       d.pixel_values = even_values;
       d.frames = {frame_box(6, 5, 0)};
       put_four_value_cell(d);
       test::put_increment(d.pixel_codes, 2);
       test::put_increment(d.pixel_codes, 0);
       test::put_codes(d.pixel_codes, "0123 1230 2301 3012 0000", 2);
       test::put_codes(d.pixel_codes, "01 10 11 00 01", 1);
       return d;
     },
     {{"864240", "642804", "428600", "286444", "888840"}},
     {"864240", "642804", "428600", "286444", "888840"}},
    {"equal_first_values_fill_the_cell",
     [] {
       // Frame 1 changes value 0 to value 1's index (raw byte 3): values
       // 3, 3, 2, 1 fill the cell with value 0 and read no code.
       test::direction d;
       d.compression_flag = 3;
       d.pixel_values = even_values;
       d.frames = {frame_box(4, 4, 0), frame_box(4, 4, 0)};
       d.equal_cell.put(0, 1);
       d.pixel_mask.put(1, 4);
       d.encoding_type.put(0, 1);
       d.encoding_type.put(1, 1);
       d.raw_pixel.put(3, 8);
       put_four_value_cell(d);
       test::put_codes(d.pixel_codes, four_value_codes, 2);
       return d;
     },
     {four_value_rows, {"6666", "6666", "6666", "6666"}},
     {"6666", "6666", "6666", "6666"}},
    {"unchanged_cell_stays_in_place",
     [] {
       test::direction d;
       d.compression_flag = 2;
       d.pixel_values = even_values;
       d.frames = {frame_box(4, 4, 0), frame_box(4, 4, 0)};
       d.equal_cell.put(1, 1);
       put_four_value_cell(d);
       test::put_codes(d.pixel_codes, four_value_codes, 2);
       return d;
     },
     {four_value_rows, four_value_rows},
     four_value_rows},
    {"unchanged_cell_moves_with_the_frame",
     [] {
       // A 3 x 4 cell at column 0, then one of the same size at column 1 over
       // the same buffer cell: its pixels move one column right.
       test::direction d;
       d.compression_flag = 2;
       d.pixel_values = even_values;
       d.frames = {frame_box(3, 4, 0), frame_box(3, 4, 1)};
       d.equal_cell.put(1, 1);
       put_four_value_cell(d);
       test::put_codes(d.pixel_codes, "012 123 230 301", 2);
       return d;
     },
     {{"8640", "6420", "4280", "2860"}, {"0864", "0642", "0428", "0286"}},
     {"8864", "6642", "4428", "2286"}},
    {"unchanged_cell_of_a_new_size_is_cleared",
     [] {
       // Column 3 keeps frame 0's pixels in the direction bitmap but lies
       // outside frame 1, so frame 1 shows 0 there.
       test::direction d;
       d.compression_flag = 2;
       d.pixel_values = even_values;
       d.frames = {frame_box(4, 4, 0), frame_box(3, 4, 0)};
       d.equal_cell.put(1, 1);
       put_four_value_cell(d);
       test::put_codes(d.pixel_codes, four_value_codes, 2);
       return d;
     },
     {four_value_rows, {"0000", "0000", "0000", "0000"}},
     {"0002", "0008", "0006", "0004"}},
};

// The case as test output names it (the name, not its bytes).
void PrintTo(const frames_case &c, std::ostream *os) { *os << c.name; }

class Frames : public ::testing::TestWithParam<frames_case> {};

TEST_P(Frames, AreDrawnFromTheEntriesAndTheCodes) {
  const frames_case &c = GetParam();
  test::file_header h;
  h.frames_per_dir = static_cast<int32_t>(c.frames.size());
  test::record_ptr rec(test::dcc_file(h, {c.build()}));
  test::temp_dir dir;
  test::in_directory cd(dir.path);

  ASSERT_EQ(dcc_decode_directions(rec.get(), 1), 0) << dcc_error;
  for (size_t f = 0; f < c.frames.size(); ++f)
    EXPECT_EQ(test::bitmap_rows(rec->frame[0][f].bmp), c.frames[f]) << "frame " << f;
  EXPECT_EQ(test::bitmap_rows(rec->direction[0].bmp), c.picture);
  EXPECT_EQ(rec->direction[0].pixel_buffer, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cells, Frames, ::testing::ValuesIn(frames_cases),
                         [](const ::testing::TestParamInfo<frames_case> &info) { return info.param.name; });

// Pixel codes that end inside frame 1's cell: the reader's message, then the
// stage's line naming the cell; frame 0 is kept, frame 1 not.
TEST(Frames, CodesEndingInsideACell) {
  test::direction d;
  d.pixel_values = even_values;
  d.frames = {frame_box(4, 4, 0), frame_box(4, 4, 0)};
  d.pixel_mask.put(15, 4);  // frame 1 gives its cell four new values too
  put_four_value_cell(d);
  put_four_value_cell(d);
  test::put_codes(d.pixel_codes, four_value_codes, 2);
  test::put_codes(d.pixel_codes, four_value_codes, 2);
  // Cut on a byte boundary at least 12 bits before the end: inside frame 1's
  // 32 bits of codes.
  const uint64_t all_bits = d.bits().nbits;
  const uint64_t codes_start = all_bits - d.pixel_codes.nbits;
  d.cut_at_bit = static_cast<int64_t>((all_bits - 12) / 8 * 8);
  const uint64_t codes_size = static_cast<uint64_t>(d.cut_at_bit) - codes_start;
  ASSERT_GT(codes_size, d.pixel_codes.nbits - 32);  // frame 0's codes are whole

  test::file_header h;
  h.frames_per_dir = 2;
  test::record_ptr rec(test::dcc_file(h, {d}));

  EXPECT_EQ(dcc_decode_directions(rec.get(), 1), 1);
  const std::string size = std::to_string(codes_size);
  EXPECT_EQ(std::string(dcc_error), "dcc_read_bits() : want to read behind the end (" + size + " >= " + size +
                                        ")\ndcc_make_frame() :\n   pixel_code_and_displacment bitstream, "
                                        "direction 0, frame 1, curr_cell 0\n");
  EXPECT_EQ(test::bitmap_rows(rec->frame[0][0].bmp), four_value_rows);
  EXPECT_EQ(rec->frame[0][1].bmp, nullptr);
  EXPECT_NE(rec->direction[0].pixel_buffer, nullptr);
}

}  // namespace
