// The first decoding stage: which cells change, the four values of each
// changed cell, where a failed read leaves the stage, and the directions whose
// bitmaps cannot be held.
#define ALLEGRO_NO_MAGIC_MAIN
#include <allegro.h>
#include <gtest/gtest.h>

#include <malloc.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "dcc_pixel_buffer.h"
#include "dcc_decode.h"
#include "test_support.h"

namespace {

dcc_box_rec box_at(int32_t x, int32_t y, int32_t w, int32_t h) { return {x, y, x + w - 1, y + h - 1, w, h}; }

// One direction as the first stage finds it: its frame boxes, its table of
// palette indexes and its streams. A stream of 0 bits is one the direction
// does not have.
struct stage_input {
  std::vector<dcc_box_rec> boxes;
  std::vector<int> pixel_values;  // empty: every index stands for itself
  dcc_bit_writer streams[5];      // equal_cell, pixel_mask, encoding_type, raw_pixel, pixel codes
};
enum { EQUAL_CELL, PIXEL_MASK, ENCODING_TYPE, RAW_PIXEL, PIXEL_CODES };

dcc_bitstream_rec dcc_direction_rec::*const cursors[5] = {
    &dcc_direction_rec::equal_cell, &dcc_direction_rec::pixel_mask, &dcc_direction_rec::encoding_type,
    &dcc_direction_rec::raw_pixel, &dcc_direction_rec::pixel_code_and_displacment};

// The streams laid one after the other in the record's file image, each from
// the start of a byte.
std::vector<uint8_t> stream_image(const stage_input &in, std::vector<size_t> &offsets) {
  std::vector<uint8_t> image;
  for (const dcc_bit_writer &w : in.streams) {
    offsets.push_back(image.size());
    image.insert(image.end(), w.bytes.begin(), w.bytes.end());
  }
  return image;
}

// A record holding that direction, with its box the union of the frame boxes
// and a cursor at the start of each stream.
struct staged_record {
  std::vector<size_t> offsets;
  test::record_ptr rec;
  explicit staged_record(const stage_input &in, int directions = 1, int d = 0)
      : rec(stream_image(in, offsets)) {
    rec->directions = static_cast<uint8_t>(directions);
    rec->frames_per_dir = static_cast<int32_t>(in.boxes.size());
    dcc_direction_rec &dir = rec->direction[d];
    dir.box = dcc_box_union_start();
    for (size_t f = 0; f < in.boxes.size(); ++f) {
      rec->frame[d][f].box = in.boxes[f];
      dcc_box_union_add(&dir.box, in.boxes[f]);
    }
    dcc_box_union_finish(&dir.box);
    for (int s = 0; s < 5; ++s) {
      dcc_bitstream_rec &c = dir.*cursors[s];
      c = dcc_bitstream_rec{};
      c.data = rec->buffer + offsets[static_cast<size_t>(s)];
      c.size = static_cast<uint32_t>(in.streams[s].nbits);
    }
    dir.equal_cell_bitstream_size = dir.equal_cell.size;
    dir.pixel_mask_bitstream_size = dir.pixel_mask.size;
    dir.encoding_type_bitstream_size = dir.encoding_type.size;
    dir.raw_pixel_bitstream_size = dir.raw_pixel.size;
    if (in.pixel_values.empty())
      for (int i = 0; i < 256; ++i) dir.pixel_values[i] = static_cast<uint8_t>(i);
    for (size_t i = 0; i < in.pixel_values.size(); ++i) dir.pixel_values[i] = static_cast<uint8_t>(in.pixel_values[i]);
  }
};

void put_all(dcc_bit_writer &w, std::initializer_list<uint32_t> values, int bits) {
  for (uint32_t v : values) w.put(v, bits);
}

struct expected_entry {
  int frame, cell;
  std::array<int, 4> val;
};

void expect_entries(const dcc_direction_rec &dir, const std::vector<expected_entry> &expected) {
  ASSERT_NE(dir.pixel_buffer, nullptr);
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("entry " + std::to_string(i));
    const dcc_pixel_entry &e = dir.pixel_buffer[i];
    EXPECT_EQ(e.frame, expected[i].frame);
    EXPECT_EQ(e.frame_cell_index, expected[i].cell);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(e.val[k], expected[i].val[static_cast<size_t>(k)]) << "val[" << k << "]";
  }
  // The entry behind the last one made is as the stage set it up.
  const dcc_pixel_entry &next = dir.pixel_buffer[expected.size()];
  EXPECT_EQ(next.frame, -1);
  EXPECT_EQ(next.frame_cell_index, -1);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(next.val[k], 0);
}

// The format's worked examples, one cell each: frame 0 holds two new cells
// (the first and fourth example), frames 1 to 3 lie over the first cell again
// (the second, third and fifth example), each with an equal_cell bit 0.
TEST(PixelBuffer, WorkedExamples) {
  stage_input in;
  in.boxes = {box_at(0, 0, 8, 4), box_at(0, 0, 4, 4), box_at(0, 0, 4, 4), box_at(0, 0, 4, 4)};
  put_all(in.streams[EQUAL_CELL], {0, 0, 0}, 1);
  put_all(in.streams[PIXEL_MASK], {6, 0, 9}, 4);
  put_all(in.streams[ENCODING_TYPE], {0, 0, 1, 1}, 1);  // the mask 0 reads none
  put_all(in.streams[RAW_PIXEL], {7, 9, 4, 4}, 8);
  put_all(in.streams[PIXEL_CODES], {3, 15, 2, 0, 0}, 4);
  staged_record s(in);
  const dcc_direction_rec &dir = s.rec->direction[0];

  ASSERT_EQ(dcc_fill_pixel_buffer(s.rec.get(), 0), 0) << dcc_error;
  EXPECT_EQ(dir.nb_pixel_entries, 5);
  expect_entries(dir, {
                          {0, 0, {20, 3, 0, 0}},  // groups 3; 15, 2; 0: values 3, 20
                          {0, 1, {0, 0, 0, 0}},   // group 0: no value
                          {1, 0, {20, 9, 7, 0}},  // mask 6, bytes 7, 9
                          {2, 0, {20, 9, 7, 0}},  // mask 0
                          {3, 0, {4, 9, 7, 0}},   // mask 9, bytes 4, 4: the second ends the list
                      });
  // Every stream was read to its end, and no further.
  for (int st = 0; st < 5; ++st) EXPECT_EQ((dir.*cursors[st]).cur_bit_num, (dir.*cursors[st]).size) << "stream " << st;
}

struct entries_case {
  const char *name;
  stage_input (*input)();
  std::vector<expected_entry> entries;
  std::array<uint32_t, 5> bits_read;  // per stream, in the order of `cursors`
};

const entries_case entries_cases[] = {
    {"mask_0_copies_the_previous_values",
     [] {
       stage_input in;
       in.boxes = {box_at(0, 0, 4, 4), box_at(0, 0, 4, 4)};  // no equal_cell stream: frame 1 reads a mask
       put_all(in.streams[PIXEL_MASK], {0}, 4);
       put_all(in.streams[ENCODING_TYPE], {0}, 1);
       put_all(in.streams[PIXEL_CODES], {5, 0}, 4);
       return in;
     },
     {{0, 0, {5, 0, 0, 0}}, {1, 0, {5, 0, 0, 0}}},
     {0, 4, 1, 0, 8}},
    {"increments_without_an_encoding_type_stream",
     [] {
       stage_input in;
       in.boxes = {box_at(0, 0, 4, 4)};
       put_all(in.streams[RAW_PIXEL], {200}, 8);  // present, but never read
       put_all(in.streams[PIXEL_CODES], {2, 1, 0}, 4);
       return in;
     },
     {{0, 0, {3, 2, 0, 0}}},
     {0, 0, 0, 0, 12}},
    {"groups_15_15_0_make_30",
     [] {
       stage_input in;
       in.boxes = {box_at(0, 0, 4, 4)};
       put_all(in.streams[PIXEL_CODES], {15, 15, 0, 0}, 4);
       return in;
     },
     {{0, 0, {30, 0, 0, 0}}},
     {0, 0, 0, 0, 16}},
    {"raw_byte_below_the_previous_one_is_kept",
     [] {
       stage_input in;
       in.boxes = {box_at(0, 0, 4, 4)};
       put_all(in.streams[ENCODING_TYPE], {1}, 1);
       put_all(in.streams[RAW_PIXEL], {9, 4, 4}, 8);
       return in;
     },
     {{0, 0, {4, 9, 0, 0}}},
     {0, 0, 1, 24, 0}},
    {"unchanged_cell_makes_no_entry_but_counts_in_the_index",
     [] {
       stage_input in;
       in.boxes = {box_at(0, 0, 8, 4), box_at(0, 0, 8, 4)};
       put_all(in.streams[EQUAL_CELL], {1, 0}, 1);  // only frame 1 reads: its first cell is unchanged
       put_all(in.streams[PIXEL_MASK], {15}, 4);
       put_all(in.streams[PIXEL_CODES], {1, 0, 2, 0, 3, 0}, 4);
       return in;
     },
     {{0, 0, {1, 0, 0, 0}}, {0, 1, {2, 0, 0, 0}}, {1, 1, {3, 0, 0, 0}}},
     {2, 4, 0, 0, 24}},
    {"values_become_palette_indexes",
     [] {
       stage_input in;
       in.boxes = {box_at(0, 0, 4, 4)};
       in.pixel_values = {3, 50, 200, 250};                // index 4 lies past them
       put_all(in.streams[PIXEL_CODES], {1, 1, 1, 1}, 4);  // indexes 1, 2, 3, 4
       return in;
     },
     {{0, 0, {0, 250, 200, 50}}},
     {0, 0, 0, 0, 16}},
    {"frame_cell_over_the_buffer_cell_of_its_place",
     [] {
       stage_input in;
       // Frame 1's only cell lies over the fourth buffer cell (column 1, row 1).
       in.boxes = {box_at(0, 0, 8, 8), box_at(4, 4, 4, 4)};
       put_all(in.streams[PIXEL_MASK], {2}, 4);
       put_all(in.streams[PIXEL_CODES], {1, 0, 2, 0, 3, 0, 4, 0, 7}, 4);
       return in;
     },
     {{0, 0, {1, 0, 0, 0}}, {0, 1, {2, 0, 0, 0}}, {0, 2, {3, 0, 0, 0}}, {0, 3, {4, 0, 0, 0}}, {1, 0, {4, 7, 0, 0}}},
     {0, 4, 0, 0, 36}},
};

// The case as test output names it (the name, not its bytes).
void PrintTo(const entries_case &c, std::ostream *os) { *os << c.name; }

class PixelBufferEntries : public ::testing::TestWithParam<entries_case> {};

TEST_P(PixelBufferEntries, AreMadeFromTheStreams) {
  const entries_case &c = GetParam();
  staged_record s(c.input());
  const dcc_direction_rec &dir = s.rec->direction[0];
  ASSERT_EQ(dcc_fill_pixel_buffer(s.rec.get(), 0), 0) << dcc_error;
  EXPECT_EQ(dir.nb_pixel_entries, static_cast<int32_t>(c.entries.size()));
  expect_entries(dir, c.entries);
  for (int st = 0; st < 5; ++st) EXPECT_EQ((dir.*cursors[st]).cur_bit_num, c.bits_read[static_cast<size_t>(st)]) << "stream " << st;
}

INSTANTIATE_TEST_SUITE_P(Cells, PixelBufferEntries, ::testing::ValuesIn(entries_cases),
                         [](const ::testing::TestParamInfo<entries_case> &info) { return info.param.name; });

// Every mask over a cell whose colours are 4, 3, 2, 1 (groups 1, 1, 1, 1),
// with values 5, 10, 15, 20 (groups of 5) up to `values`, then a group 0
// where fewer values than set bits are coded: the lowest set bit takes the
// last value, set bits left over 0, clear bits keep their colour.
TEST(PixelBuffer, EveryMaskHandsTheValuesToItsSetBits) {
  struct mask_case {
    uint32_t mask;
    int values;
    std::array<int, 4> colours;
  };
  const mask_case cases[] = {
      {0, 0, {4, 3, 2, 1}},    {1, 1, {5, 3, 2, 1}},    {2, 1, {4, 5, 2, 1}},     {3, 2, {10, 5, 2, 1}},
      {4, 1, {4, 3, 5, 1}},    {5, 2, {10, 3, 5, 1}},   {6, 2, {4, 10, 5, 1}},    {7, 3, {15, 10, 5, 1}},
      {8, 1, {4, 3, 2, 5}},    {9, 2, {10, 3, 2, 5}},   {10, 2, {4, 10, 2, 5}},   {11, 3, {15, 10, 2, 5}},
      {12, 2, {4, 3, 10, 5}},  {13, 3, {15, 3, 10, 5}}, {14, 3, {4, 15, 10, 5}},  {15, 4, {20, 15, 10, 5}},
      {13, 2, {10, 3, 5, 0}},  {10, 1, {4, 5, 2, 0}},   {11, 0, {0, 0, 2, 0}},    {15, 1, {5, 0, 0, 0}},
  };
  for (const mask_case &c : cases) {
    SCOPED_TRACE("mask " + std::to_string(c.mask) + ", " + std::to_string(c.values) + " values");
    stage_input in;
    in.boxes = {box_at(0, 0, 4, 4), box_at(0, 0, 4, 4)};  // no equal_cell stream: frame 1 reads a mask
    put_all(in.streams[PIXEL_MASK], {c.mask}, 4);
    put_all(in.streams[PIXEL_CODES], {1, 1, 1, 1}, 4);
    for (int v = 0; v < c.values; ++v) in.streams[PIXEL_CODES].put(5, 4);
    int set_bits = 0;
    for (int k = 0; k < 4; ++k) set_bits += c.mask >> k & 1;
    if (c.values < set_bits) in.streams[PIXEL_CODES].put(0, 4);
    staged_record s(in);
    const dcc_direction_rec &dir = s.rec->direction[0];
    ASSERT_EQ(dcc_fill_pixel_buffer(s.rec.get(), 0), 0) << dcc_error;
    expect_entries(dir, {{0, 0, {4, 3, 2, 1}}, {1, 0, c.colours}});
    EXPECT_EQ(dir.pixel_code_and_displacment.cur_bit_num, dir.pixel_code_and_displacment.size);
  }
}

TEST(PixelBuffer, DirectionWithoutFramesHasItsGridAndBitmap) {
  stage_input in;  // no frame: the box keeps its starting bounds, 2 * 2
  staged_record s(in);
  const dcc_direction_rec &dir = s.rec->direction[0];
  ASSERT_EQ(dcc_fill_pixel_buffer(s.rec.get(), 0), 0) << dcc_error;
  EXPECT_EQ(dir.nb_pixel_entries, 0);
  expect_entries(dir, {});
  EXPECT_EQ(dir.nb_cells_w, 1);
  EXPECT_EQ(dir.nb_cells_h, 1);
  EXPECT_NE(dir.buffer_ptr, nullptr);
  EXPECT_EQ(test::bitmap_rows(dir.bmp), (std::vector<std::string>{"00", "00"}));
}

// The stage stops at the first read that fails: the reader's message, then
// the stage's own context line, and nothing undone.
struct cut_case {
  const char *name;
  int stream;
  uint64_t bits;  // the stream is cut to this many bits
  int entries;    // entries made before the failure
  const char *error;
};

const cut_case cut_cases[] = {
    {"equal_cell", EQUAL_CELL, 1, 7,
     "dcc_read_bits() : want to read behind the end (1 >= 1)\n"
     "dcc_fill_pixel_buffer() : equal_cell bitstream\ndirection 0, frame 1, curr_cell 5\n"},
    {"pixel_mask", PIXEL_MASK, 6, 7,
     "dcc_read_bits() : want to read behind the end (6 >= 6)\n"
     "dcc_fill_pixel_buffer() : pixel_mask bitstream\ndirection 0, frame 1, curr_cell 5\nx=1, y=0\n"},
    {"encoding_type", ENCODING_TYPE, 7, 7,
     "dcc_read_bits() : want to read behind the end (7 >= 7)\n"
     "dcc_fill_pixel_buffer() :\n   encoding_type bitstream, direction 0, frame 1, curr_cell 5\n"
     "   nb_pix = 2, curr_cell_x y = 2 1\n"},
    {"raw_pixel", RAW_PIXEL, 28, 7,
     "dcc_read_bits() : want to read behind the end (28 >= 28)\n"
     "dcc_fill_pixel_buffer() :\n   raw_pixel bitstream, direction 0, frame 1, curr_cell 5\n"
     "   nb_pix = 2, curr_cell_x y = 2 1\n"},
    {"pixel_code_and_displacment", PIXEL_CODES, 22, 5,
     "dcc_read_bits() : want to read behind the end (22 >= 22)\n"
     "dcc_fill_pixel_buffer() :\n   pixel_code_and_displacment bitstream, direction 0, frame 0, curr_cell 5\n"},
};

// The case as test output names it (the name, not its bytes).
void PrintTo(const cut_case &c, std::ostream *os) { *os << c.name; }

class PixelBufferCut : public ::testing::TestWithParam<cut_case> {};

TEST_P(PixelBufferCut, StopsWithTheStreamsContext) {
  const cut_case &c = GetParam();
  // Frame 0 covers 3 x 2 buffer cells, all without a value; frame 1's two
  // cells lie over buffer cells 4 and 5 and take two raw bytes each.
  stage_input in;
  in.boxes = {box_at(0, 0, 12, 8), box_at(4, 4, 8, 4)};
  in.pixel_values = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
  put_all(in.streams[EQUAL_CELL], {0, 0}, 1);
  put_all(in.streams[PIXEL_MASK], {3, 3}, 4);
  put_all(in.streams[ENCODING_TYPE], {0, 0, 0, 0, 0, 0, 1, 1}, 1);
  put_all(in.streams[RAW_PIXEL], {7, 8, 7, 8}, 8);
  put_all(in.streams[PIXEL_CODES], {0, 0, 0, 0, 0, 0}, 4);
  in.streams[c.stream] = test::first_bits(in.streams[c.stream], c.bits);
  staged_record s(in);
  const dcc_direction_rec &dir = s.rec->direction[0];

  EXPECT_EQ(dcc_fill_pixel_buffer(s.rec.get(), 0), 1);
  EXPECT_EQ(std::string(dcc_error), c.error);
  // The entries made so far stay, their values not yet palette indexes, and
  // the count of entries is not set.
  EXPECT_EQ(dir.nb_pixel_entries, 0);
  std::vector<expected_entry> made;
  for (int i = 0; i < c.entries; ++i)
    made.push_back(i < 6 ? expected_entry{0, i, {0, 0, 0, 0}} : expected_entry{1, i - 6, {8, 7, 0, 0}});
  expect_entries(dir, made);
  EXPECT_NE(dir.bmp, nullptr);
  EXPECT_NE(dir.buffer_ptr, nullptr);
  EXPECT_EQ(s.rec->frame[0][1].cell != nullptr, c.stream != PIXEL_CODES);
}

INSTANTIATE_TEST_SUITE_P(Streams, PixelBufferCut, ::testing::ValuesIn(cut_cases),
                         [](const ::testing::TestParamInfo<cut_case> &info) { return info.param.name; });

// A stream of many reads: each read is taken where the one before ended,
// and one that runs past the end fails there, at the same place and with the
// same message as in a short stream, with the cursor at the stream's end.
TEST(PixelBuffer, LongStreamEndsWhereItIsCut) {
  // Frame 0 makes the only entry; frames 1 to 199 lie over the same buffer
  // cell, unchanged, one equal_cell bit each, the stream cut short of them
  // (or not: 199 bits), far from, at and below the 64 bits read at once.
  stage_input in;
  in.boxes.assign(200, box_at(0, 0, 4, 4));
  in.streams[PIXEL_CODES].put(0, 4);
  for (int f = 1; f < 200; ++f) in.streams[EQUAL_CELL].put(1, 1);
  for (uint64_t cut : {uint64_t{199}, uint64_t{150}, uint64_t{64}, uint64_t{63}}) {
    SCOPED_TRACE("cut at " + std::to_string(cut) + " bits");
    stage_input cut_in = in;
    cut_in.streams[EQUAL_CELL] = test::first_bits(in.streams[EQUAL_CELL], cut);
    staged_record s(cut_in);
    const dcc_direction_rec &dir = s.rec->direction[0];
    const int result = dcc_fill_pixel_buffer(s.rec.get(), 0);
    EXPECT_EQ(dir.equal_cell.cur_bit_num, cut);
    EXPECT_EQ(dir.pixel_code_and_displacment.cur_bit_num, 4u);
    expect_entries(dir, {{0, 0, {0, 0, 0, 0}}});
    if (cut == 199) {
      EXPECT_EQ(result, 0) << dcc_error;
      continue;
    }
    EXPECT_EQ(result, 1);
    const std::string n = std::to_string(cut);
    EXPECT_EQ(std::string(dcc_error), "dcc_read_bits() : want to read behind the end (" + n + " >= " + n + ")\n"
                                      "dcc_fill_pixel_buffer() : equal_cell bitstream\ndirection 0, frame " +
                                          std::to_string(cut + 1) + ", curr_cell 0\n");
  }
}

// 85,000 entries fit; the cell that would make one more is read, then refused.
TEST(PixelBuffer, HoldsAtMost85000Entries) {
  for (bool one_more : {false, true}) {
    SCOPED_TRACE(one_more ? "85001 cells" : "85000 cells");
    stage_input in;
    in.boxes = {box_at(0, 0, 1360, 1000)};  // 340 x 250 cells
    for (int i = 0; i < 85000; ++i) in.streams[PIXEL_CODES].put(0, 4);
    if (one_more) {
      in.boxes.push_back(box_at(4, 4, 4, 4));  // over buffer cell 341, column 1, row 1
      in.streams[PIXEL_MASK].put(1, 4);
      in.streams[PIXEL_CODES].put(5, 4);
    }
    staged_record s(in);
    const dcc_direction_rec &dir = s.rec->direction[0];
    const int result = dcc_fill_pixel_buffer(s.rec.get(), 0);
    if (!one_more) {
      ASSERT_EQ(result, 0) << dcc_error;
      EXPECT_EQ(dir.nb_pixel_entries, 85000);
      EXPECT_EQ(dir.pixel_buffer[84999].frame, 0);
      EXPECT_EQ(dir.pixel_buffer[84999].frame_cell_index, 84999);
    } else {
      EXPECT_EQ(result, 1);
      EXPECT_EQ(std::string(dcc_error),
                "dcc_fill_pixel_buffer() : can't add a new entry in pixel buffer,\nmax is 85000\n"
                "direction 0, frame 1, curr_cell 341\n   nb_pix = 1, curr_cell_x y = 1 1\n");
      EXPECT_EQ(dir.pixel_mask.cur_bit_num, 4u);
      EXPECT_EQ(dir.pixel_code_and_displacment.cur_bit_num, 85000u * 4 + 4);
    }
  }
}

// Directions whose bitmaps cannot be held are refused as a bitmap that cannot
// be created, before the buffer grid is allocated: a side that a PCX image
// cannot store (above 65,535) or that is negative, or more memory than the
// decoder allows for the bitmaps of all directions (each frame is kept as a
// copy of the direction box).
struct bitmap_case {
  const char *name;
  int32_t frames_per_dir;
  std::vector<test::frame_header> frames;  // further frames are 1 x 1 at (0, 0)
  const char *error;                       // empty: the direction is decoded
};

test::frame_header pixel_at(int32_t x, int32_t y) {
  test::frame_header f;
  f.width = 1;
  f.height = 1;
  f.xoffset = x;
  f.yoffset = y;
  return f;
}

test::frame_header wide_frame() {
  test::frame_header f;
  f.width = 0x80000000u;  // the box's width wraps to a negative number
  return f;
}

test::frame_header pixel_top_down(int32_t y) {
  test::frame_header f = pixel_at(0, y);
  f.bottom_up = 1;
  return f;
}

const bitmap_case bitmap_cases[] = {
    {"side_of_65535", 2, {pixel_at(0, 0), pixel_at(65534, 0)}, ""},
    {"width_of_65536", 2, {pixel_at(0, 0), pixel_at(65535, 0)},
     "dcc_fill_pixel_buffer() : can't create buffer bitmap of 65536 * 1 pixels\n"},
    {"height_of_65536", 2, {pixel_at(0, 0), pixel_top_down(65535)},
     "dcc_fill_pixel_buffer() : can't create buffer bitmap of 1 * 65536 pixels\n"},
    {"negative_width", 1, {wide_frame()},
     "dcc_fill_pixel_buffer() : can't create buffer bitmap of -2147483648 * 4 pixels\n"},
    {"kept_frames_of_a_small_box", 256, {pixel_at(0, 0), pixel_at(299, 299)}, ""},
    // Two bitmaps of 3000 x 3000 pixels and one of 256 copies, 256 sub-bitmaps,
    // 750 x 750 buffer cells, 256 frame cells.
    {"kept_frames_of_a_large_box", 256, {pixel_at(0, 0), pixel_at(2999, 2999)},
     "dcc_fill_pixel_buffer() : direction 0 needs 2354629416 bytes or more for its bitmaps and cell grids with the "
     "directions decoded before it, more than the 2146435072 bytes that decoding may hold\n"},
};

// The case as test output names it (the name, not its bytes).
void PrintTo(const bitmap_case &c, std::ostream *os) { *os << c.name; }

class DirectionBitmap : public ::testing::TestWithParam<bitmap_case> {};

TEST_P(DirectionBitmap, IsRefusedWhenItCannotBeHeld) {
  const bitmap_case &c = GetParam();
  test::direction d;
  d.codes[1] = d.codes[2] = 15;      // 32-bit sizes
  d.codes[3] = d.codes[4] = 10;      // 20-bit offsets
  d.frames = c.frames;
  while (d.frames.size() < static_cast<size_t>(c.frames_per_dir)) d.frames.push_back(pixel_at(0, 0));
  // Frames 0 and 1 are new to their buffer cells and have no value; the
  // others lie over frame 0's cell and keep its values (mask 0).
  d.pixel_codes.put(0, 4);
  if (c.frames_per_dir > 1) d.pixel_codes.put(0, 4);
  for (int32_t f = 2; f < c.frames_per_dir; ++f) d.pixel_mask.put(0, 4);
  test::file_header h;
  h.frames_per_dir = c.frames_per_dir;
  test::record_ptr rec(test::dcc_file(h, {d}));
  test::temp_dir dir;  // no palette there: no image is written
  test::in_directory cd(dir.path);

  const int result = dcc_decode_directions(rec.get(), 1);
  const dcc_direction_rec &drec = rec->direction[0];
  if (*c.error == '\0') {
    EXPECT_EQ(result, 0) << dcc_error;
    EXPECT_NE(drec.bmp, nullptr);
    EXPECT_NE(rec->frame[0][c.frames_per_dir - 1].bmp, nullptr);
    return;
  }
  EXPECT_EQ(result, 1);
  EXPECT_EQ(std::string(dcc_error), c.error);
  EXPECT_NE(drec.pixel_buffer, nullptr);
  EXPECT_EQ(drec.buffer_ptr, nullptr);
  EXPECT_EQ(drec.nb_cells_w, 0);
  EXPECT_EQ(drec.nb_cells_h, 0);
  EXPECT_EQ(drec.bmp, nullptr);
  EXPECT_EQ(rec->frame[0][0].cell, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Boxes, DirectionBitmap, ::testing::ValuesIn(bitmap_cases),
                         [](const ::testing::TestParamInfo<bitmap_case> &info) { return info.param.name; });

// Bytes present, as the kernel tells them (/proc/self/smaps), in the
// mappings that lie inside [begin, end): the record's arena, whose blocks
// the heap's count does not see.
long long resident_bytes_in(const uint8_t *begin, const uint8_t *end) {
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  long long total = 0;
  bool inside = false;
  while (std::getline(smaps, line)) {
    unsigned long long from = 0, to = 0;
    if (std::sscanf(line.c_str(), "%llx-%llx ", &from, &to) == 2 && line.find(':') > line.find(' ')) {
      inside = from >= reinterpret_cast<uintptr_t>(begin) && to <= reinterpret_cast<uintptr_t>(end);
      continue;
    }
    long long kib = 0;
    if (inside && std::sscanf(line.c_str(), "Rss: %lld kB", &kib) == 1) total += kib * 1024;
  }
  return total;
}

// What a direction is counted at covers what decoding it holds, the heap's
// blocks and the pages of the record's arena: where the bitmaps' line
// pointers (8 bytes a row, in the kept copies' bitmap and again in each
// copy's sub-bitmap) outweigh their pixels, a box 1 pixel wide and 6,000
// tall; and where the copies' pixels pass 2 MiB by a little, so that the
// arena holds them in huge pages, the last one mostly empty (a direction
// before the file's last, whose blocks the next direction's would fill), a
// box 8,200 wide and 1 tall. Each of 256 frames of one pixel, whose grids
// are tiny; the first of two such directions decoded.
struct held_case {
  const char *name;
  test::frame_header second;  // the frame that spans the box with the first, at (0, 0)
};
const held_case held_cases[] = {
    {"tall_and_narrow", pixel_top_down(5999)},
    {"copies_past_a_huge_page", pixel_at(8199, 0)},
};
class CountedAtWhatItHolds : public ::testing::TestWithParam<held_case> {};

TEST_P(CountedAtWhatItHolds, HeapAndArena) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator is not the one that mallinfo2 counts";
#endif
  test::direction d;
  d.codes[1] = d.codes[2] = 15;  // 32-bit sizes
  d.codes[3] = d.codes[4] = 10;  // 20-bit offsets
  d.frames = {pixel_at(0, 0), GetParam().second};
  while (d.frames.size() < 256) d.frames.push_back(pixel_at(0, 0));
  d.pixel_codes.put(0, 4);
  d.pixel_codes.put(0, 4);
  for (int f = 2; f < 256; ++f) d.pixel_mask.put(0, 4);
  test::file_header h;
  h.frames_per_dir = 256;
  const std::vector<uint8_t> file = test::dcc_file(h, {d, d});
  test::temp_dir dir;  // no palette there: no image is written
  test::in_directory cd(dir.path);

  test::record_ptr rec(file);
  const struct mallinfo2 before = mallinfo2();
  ASSERT_EQ(dcc_decode_directions(rec.get(), 1), 0) << dcc_error;
  const struct mallinfo2 after = mallinfo2();
  const dcc_arena &arena = rec->arena;
  const long long held = static_cast<long long>(after.uordblks + after.hblkhd) -
                         static_cast<long long>(before.uordblks + before.hblkhd) +
                         resident_bytes_in(arena.base, arena.base + arena.reserved);
  EXPECT_GT(held, 256 * 6000);  // the kept copies' pixels at least

  // Under a cap of a byte less than that, the direction is refused, counted
  // at no less than it holds. (The arena's room, the cap in whole huge pages,
  // still holds its blocks, so they are counted as they were held.)
  test::record_ptr refused(file);
  refused->memory_cap = held - 1;
  ASSERT_EQ(dcc_decode_directions(refused.get(), 1), 1) << "counted at less than the " << held << " bytes it holds";
  const std::string start = "dcc_fill_pixel_buffer() : direction 0 needs ";
  ASSERT_EQ(std::string(dcc_error).compare(0, start.size(), start), 0) << dcc_error;
  const long long counted = std::atoll(dcc_error + start.size());
  EXPECT_GE(counted, held);
}

INSTANTIATE_TEST_SUITE_P(Boxes, CountedAtWhatItHolds, ::testing::ValuesIn(held_cases),
                         [](const ::testing::TestParamInfo<held_case> &info) { return info.param.name; });

// The memory of the directions decoded before counts: a direction that fits
// alone is refused after one as large.
TEST(PixelBuffer, DirectionsDecodedBeforeCountTowardsTheMemory) {
  for (bool first_decoded : {true, false}) {
    SCOPED_TRACE(first_decoded ? "direction 0 decoded" : "direction 0 not decoded");
    stage_input in;
    // 256 frames of one pixel at the corner of a 2100 x 2100 box: more than
    // half of what the decoder allows.
    in.boxes.assign(256, box_at(0, 0, 1, 1));
    staged_record s(in, 2, 1);
    for (int d = 0; d < 2; ++d) {
      s.rec->direction[d].box = box_at(0, 0, 2100, 2100);
      for (int f = 0; f < 256; ++f) s.rec->frame[d][f].box = box_at(0, 0, 1, 1);
    }
    if (first_decoded) s.rec->direction[0].bmp = create_bitmap(1, 1);  // stands for the decoded direction

    EXPECT_EQ(dcc_fill_pixel_buffer(s.rec.get(), 1), 1);
    if (first_decoded) {
      // Each direction: two bitmaps of 2100 x 2100 and one of 256 copies, 256
      // sub-bitmaps, 525 x 525 buffer cells, 256 frame cells; the copies'
      // pixels and the frame grids in the arena where it has room, whose
      // pages are counted whole, the last direction's to the next 4 KiB.
      EXPECT_EQ(std::string(dcc_error),
                "dcc_fill_pixel_buffer() : direction 1 needs 2312762232 bytes or more for its bitmaps and cell grids "
                "with the directions decoded before it, more than the 2146435072 bytes that decoding may hold\n");
      EXPECT_EQ(s.rec->direction[1].bmp, nullptr);
    } else {
      // Accepted: the stage goes on to its first read, of a stream left empty.
      EXPECT_EQ(std::string(dcc_error),
                "dcc_read_bits() : want to read behind the end (0 >= 0)\n"
                "dcc_fill_pixel_buffer() :\n   pixel_code_and_displacment bitstream, direction 1, frame 0, curr_cell 0\n");
      EXPECT_NE(s.rec->direction[1].bmp, nullptr);
    }
  }
}

}  // namespace
