// One direction from its bytes to its frames: the checks that its streams
// were consumed, the failure chains of cut files, and the directions refused
// before anything is read past the file, the direction or what memory holds.
#define ALLEGRO_NO_MAGIC_MAIN
#include <allegro.h>
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "dcc_direction.h"
#include "dcc_decode.h"
#include "test_support.h"

namespace {

using std::to_string;

// A direction of one 4 x 4 frame with one value: 1-bit codes, all 0.
test::direction one_frame() {
  test::direction d;
  d.pixel_values = {0, 1, 2, 3, 4, 5, 6, 7};
  test::put_increment(d.pixel_codes, 2);
  test::put_increment(d.pixel_codes, 0);
  d.pixel_codes.put(0, 16);
  return d;
}

// Two 4 x 4 frames over the same cell, with all five streams: frame 1 reads
// one bit of equal_cell, a mask, an encoding bit and a raw byte.
test::direction two_frames() {
  test::direction d = one_frame();
  d.compression_flag = 3;
  d.frames.push_back(test::frame_header{});
  d.encoding_type.put(0, 1);
  d.equal_cell.put(0, 1);
  d.pixel_mask.put(1, 4);
  d.encoding_type.put(1, 1);
  d.raw_pixel.put(5, 8);
  d.pixel_codes.put(0, 16);
  return d;
}

// Ends a one-frame direction `spare` bits behind its last pixel code: the
// frame-header fields variable0 and coded_bytes, which mean nothing to the
// decoding, are widened to bring the end onto a byte boundary.
void end_with_spare_bits(test::direction &d, int spare) {
  // Width codes whose bits add up to 0 to 7 (codes 1, 2, 3, 4: 1, 2, 4, 6 bits).
  static const uint32_t widen[8][2] = {{0, 0}, {1, 0}, {2, 0}, {1, 2}, {3, 0}, {3, 1}, {4, 0}, {4, 1}};
  for (int i = 0; i < spare; ++i) d.pixel_codes.put(0, 1);
  d.codes[0] = d.codes[6] = 0;
  const uint64_t gap = (8 - d.bits().nbits % 8) % 8;
  d.codes[0] = widen[gap][0];
  d.codes[6] = widen[gap][1];
}

test::record_ptr record_of(const std::vector<test::direction> &dirs, int32_t frames_per_dir) {
  test::file_header h;
  h.frames_per_dir = frames_per_dir;
  return test::record_ptr(test::dcc_file(h, dirs));
}

// The pixel streams must be read as far as their sizes say; the last one,
// running to the end of the direction, may keep up to 7 bits of padding, and
// raw_pixel is not checked. The frames are drawn and written before.
struct consumption_case {
  const char *name;
  test::direction (*build)();
  int spare;          // bits left unread behind the pixel codes (-1: not looked at)
  const char *error;  // empty: the direction passes
};

const consumption_case consumption_cases[] = {
    {"seven_spare_bits_of_pixel_codes",
     [] {
       test::direction d = one_frame();
       end_with_spare_bits(d, 7);
       return d;
     },
     7, ""},
    {"eight_spare_bits_of_pixel_codes",
     [] {
       test::direction d = one_frame();
       end_with_spare_bits(d, 8);
       return d;
     },
     8, "direction 0, pixel_code_and_displacment bitstream not read completly while it should\n"},
    {"all_streams_read",  // the two-frame direction as it is
     [] { return two_frames(); }, -1, ""},
    {"unread_raw_pixel",
     [] {
       test::direction d = two_frames();
       d.raw_pixel.put(0xFF, 8);
       return d;
     },
     -1, ""},
    {"unread_equal_cell",
     [] {
       test::direction d = two_frames();
       d.equal_cell.put(0, 1);
       return d;
     },
     -1, "direction 0, equal_cell bitstream not read completly while it should\n"},
    {"unread_pixel_mask",
     [] {
       test::direction d = two_frames();
       d.pixel_mask.put(0, 1);
       return d;
     },
     -1, "direction 0, pixel_mask bitstream not read completly while it should\n"},
    {"unread_encoding_type",
     [] {
       test::direction d = two_frames();
       d.encoding_type.put(0, 1);
       return d;
     },
     -1, "direction 0, encoding_type bitstream not read completly while it should\n"},
    {"first_unread_stream_is_named",
     [] {
       test::direction d = two_frames();
       d.pixel_mask.put(0, 4);
       d.pixel_codes.put(0, 16);
       return d;
     },
     -1, "direction 0, pixel_mask bitstream not read completly while it should\n"},
};

// The case as test output names it (the name, not its bytes).
void PrintTo(const consumption_case &c, std::ostream *os) { *os << c.name; }

class Consumption : public ::testing::TestWithParam<consumption_case> {};

TEST_P(Consumption, IsCheckedAfterTheFramesAreMade) {
  const consumption_case &c = GetParam();
  test::direction d = c.build();
  const int32_t frames = static_cast<int32_t>(d.frames.size());
  test::record_ptr rec = record_of({d}, frames);

  EXPECT_EQ(dcc_decode_directions(rec.get(), 1), *c.error ? 1 : 0);
  EXPECT_EQ(std::string(dcc_error), c.error);
  const dcc_direction_rec &drec = rec->direction[0];
  const uint32_t spare = drec.pixel_code_and_displacment.size - drec.pixel_code_and_displacment.cur_bit_num;
  if (c.spare >= 0) {
    EXPECT_EQ(spare, static_cast<uint32_t>(c.spare));
  }
  EXPECT_EQ(drec.pixel_buffer, nullptr);
  for (int32_t f = 0; f < frames; ++f) EXPECT_NE(rec->frame[0][f].bmp, nullptr) << "frame " << f;
}

INSTANTIATE_TEST_SUITE_P(Streams, Consumption, ::testing::ValuesIn(consumption_cases),
                         [](const ::testing::TestParamInfo<consumption_case> &info) { return info.param.name; });

// A cut file fails at the read that reaches its end: the reader's message,
// then one context line from each operation on the way out.
struct cut_case {
  const char *name;
  test::direction (*build)();
  int64_t cut_at_bit;  // of the last direction
  int directions;      // the directions before the last one are whole
  const char *error;
};

// Bit positions: the direction header takes 62 bits, each frame header 37.
const cut_case cut_cases[] = {
    {"direction_header", one_frame, 32, 1,
     "dcc_read_bits() : want to read behind the end (32 >= 32)\ndirection 0, compression_flag\n"},
    {"frame_header",
     [] {
       test::direction d = one_frame();
       d.frames.push_back(test::frame_header{});
       return d;
     },
     104, 1,  // frame 1's width starts at bit 99
     "dcc_read_bits() : want to read behind the end (104 >= 104)\nframe header 1, width\ndirection 0, frames header\n"},
    {"bitstream_sizes",
     [] {
       test::direction d = one_frame();
       d.compression_flag = 3;
       return d;
     },
     120, 1,  // pixel_mask_bitstream_size starts at bit 119
     "dcc_read_bits() : want to read behind the end (120 >= 120)\ndirection 0, pixel_mask_bitstream_size\n"},
    {"pixel_values", one_frame, 136, 1,  // the map starts at bit 119
     "dcc_read_bits() : want to read behind the end (136 >= 136)\ndirection 0, pixel_values 17\n"},
    // The pixel-code stream starts at bit 375: two groups of value
    // increments, then one bit a pixel.
    {"value_increments", one_frame, 376, 1,
     "dcc_read_bits() : want to read behind the end (1 >= 1)\n"
     "dcc_fill_pixel_buffer() :\n   pixel_code_and_displacment bitstream, direction 0, frame 0, curr_cell 0\n"},
    {"pixel_codes", one_frame, 384, 1,
     "dcc_read_bits() : want to read behind the end (9 >= 9)\n"
     "dcc_make_frame() :\n   pixel_code_and_displacment bitstream, direction 0, frame 0, curr_cell 0\n"},
    {"second_direction", one_frame, 24, 2,
     "dcc_read_bits() : want to read behind the end (24 >= 24)\ndirection 1, outsize_coded\n"},
};

// The case as test output names it (the name, not its bytes).
void PrintTo(const cut_case &c, std::ostream *os) { *os << c.name; }

class CutFile : public ::testing::TestWithParam<cut_case> {};

TEST_P(CutFile, FailsWithTheChainOfContextLines) {
  const cut_case &c = GetParam();
  std::vector<test::direction> dirs(static_cast<size_t>(c.directions), c.build());
  dirs.back().cut_at_bit = c.cut_at_bit;
  test::record_ptr rec = record_of(dirs, static_cast<int32_t>(dirs[0].frames.size()));
  test::temp_dir dir;
  test::in_directory cd(dir.path);

  EXPECT_EQ(dcc_decode_directions(rec.get(), 0xFFFFFFFFu), 1);
  EXPECT_EQ(std::string(dcc_error), c.error);
  for (int d = 0; d + 1 < c.directions; ++d) EXPECT_NE(rec->direction[d].bmp, nullptr) << "direction " << d;
}

INSTANTIATE_TEST_SUITE_P(Places, CutFile, ::testing::ValuesIn(cut_cases),
                         [](const ::testing::TestParamInfo<cut_case> &info) { return info.param.name; });

// A frame header cut inside a field keeps the bits read of it; the frames
// before it are merged into the direction box, whose size is not computed.
TEST(CutFile, FrameHeaderKeepsWhatWasRead) {
  test::direction d = one_frame();
  test::frame_header second;
  second.width = 43;  // binary 101011: the 5 bits before the cut are 01011
  d.frames.push_back(second);
  d.cut_at_bit = 104;
  test::record_ptr rec = record_of({d}, 2);

  EXPECT_EQ(dcc_decode_directions(rec.get(), 1), 1);
  EXPECT_EQ(rec->frame[0][1].width, 11u);
  EXPECT_EQ(rec->frame[0][1].box.width, 0);
  const dcc_box_rec &box = rec->direction[0].box;
  EXPECT_EQ(box.xmin, 0);
  EXPECT_EQ(box.ymin, 0);
  EXPECT_EQ(box.xmax, 3);
  EXPECT_EQ(box.ymax, 3);
  EXPECT_EQ(box.width, 0);
  EXPECT_EQ(box.height, 0);
}

// Direction offsets that do not give a byte range inside the file are refused
// before the direction header is read. The message names the range as the
// offsets give it: from the direction's offset to the next one's, the last
// direction's to the end of the file.
struct range_case {
  const char *name;
  int directions;
  void (*patch)(int32_t *offsets, int32_t size);  // given the file's size
  int refused;                                    // the directions before it are decoded
};

const range_case range_cases[] = {
    {"offset_below_zero", 2, [](int32_t *o, int32_t) { o[0] = -1; }, 0},
    {"next_offset_below_this_one", 2, [](int32_t *o, int32_t) { o[1] = o[0] - 1; }, 0},
    {"next_offset_past_the_end", 2, [](int32_t *o, int32_t size) { o[1] = size + 1; }, 0},
    {"last_offset_past_the_end", 1, [](int32_t *o, int32_t size) { o[0] = size + 5; }, 0},
    {"second_direction_runs_backwards", 3, [](int32_t *o, int32_t) { o[2] = o[1] - 1; }, 1},
};

// The case as test output names it (the name, not its bytes).
void PrintTo(const range_case &c, std::ostream *os) { *os << c.name; }

class DirectionRange : public ::testing::TestWithParam<range_case> {};

TEST_P(DirectionRange, OutsideTheFileIsRefused) {
  const range_case &c = GetParam();
  test::direction d = one_frame();
  d.outsize_coded = 77;
  test::file_header h;
  std::vector<uint8_t> bytes = test::dcc_file(h, std::vector<test::direction>(static_cast<size_t>(c.directions), d));
  const int32_t size = static_cast<int32_t>(bytes.size());
  int32_t offsets[3] = {};
  memcpy(offsets, &bytes[15], 4 * static_cast<size_t>(c.directions));
  c.patch(offsets, size);
  memcpy(&bytes[15], offsets, 4 * static_cast<size_t>(c.directions));
  test::record_ptr rec(bytes);
  test::temp_dir dir;
  test::in_directory cd(dir.path);

  const int r = c.refused;
  const int32_t end = r + 1 < c.directions ? offsets[r + 1] : size;
  EXPECT_EQ(dcc_decode_directions(rec.get(), 0xFFFFFFFFu), 1);
  EXPECT_EQ(std::string(dcc_error), "dcc_dir_bitstream() : direction " + to_string(r) + ", bytes " +
                                        to_string(offsets[r]) + " to " + to_string(end) +
                                        " do not lie inside the file of " + to_string(size) + " bytes\n");
  EXPECT_EQ(rec->direction[r].outsize_coded, 0u);  // nothing read
  for (int e = 0; e < r; ++e) EXPECT_NE(rec->direction[e].bmp, nullptr) << "direction " << e;
}

INSTANTIATE_TEST_SUITE_P(Offsets, DirectionRange, ::testing::ValuesIn(range_cases),
                         [](const ::testing::TestParamInfo<range_case> &info) { return info.param.name; });

// Stream sizes that add up to more than the bits behind the pixel-values map
// are refused before any stream is set up; up to all of those bits is fine.
TEST(StreamSizes, MoreThanTheDirectionHoldsIsRefused) {
  // One frame whose cell takes its encoding bit, then its first value from
  // the pixel codes; raw_pixel is said to take the bits behind them.
  test::direction d;
  d.compression_flag = 3;
  d.encoding_type.put(0, 1);
  d.pixel_codes.put(0, 4);
  const int64_t left = static_cast<int64_t>(d.bits().bytes.size()) * 8 - (62 + 37 + 80 + 256);
  for (int64_t raw_size : {left - 1, left, int64_t{1048575}}) {
    SCOPED_TRACE("raw_pixel of " + to_string(raw_size) + " bits, " + to_string(left) + " left");
    d.raw_pixel_size = raw_size;
    test::record_ptr rec = record_of({d}, 1);

    EXPECT_EQ(dcc_decode_directions(rec.get(), 1), 1);
    const dcc_direction_rec &drec = rec->direction[0];
    if (1 + raw_size == left) {
      // Accepted: the pixel codes get no bit, and the first read of them fails.
      EXPECT_EQ(std::string(dcc_error),
                "dcc_read_bits() : want to read behind the end (0 >= 0)\n"
                "dcc_fill_pixel_buffer() :\n   pixel_code_and_displacment bitstream, direction 0, frame 0, curr_cell 0\n");
      continue;
    }
    EXPECT_EQ(std::string(dcc_error), "dcc_check_bitstream_sizes() : bitstreams of " + to_string(1 + raw_size) +
                                          " bits in all do not fit in the " + to_string(left) +
                                          " bits left\ndirection 0\n");
    EXPECT_EQ(drec.raw_pixel_bitstream_size, static_cast<uint32_t>(raw_size));
    EXPECT_EQ(drec.pixel_mask.data, nullptr);
    EXPECT_EQ(drec.pixel_code_and_displacment.data, nullptr);
    EXPECT_EQ(drec.pixel_buffer, nullptr);
  }
}

// An optional-byte count beyond what is left of the direction fails as the
// byte reader fails at the direction's end, and no block is allocated for it.
// Frame 0's two bytes are read before.
struct optional_case {
  const char *name;
  int64_t count;  // of frame 1; -1 for all the bytes left, -2 for one more
  bool read;      // frame 1's bytes are read
};

const optional_case optional_cases[] = {
    {"all_bytes_left", -1, true},
    {"one_byte_more", -2, false},
    {"largest_count", 0x7FFFFFFF, false},
};

test::direction optional_frames(uint32_t count) {
  test::direction d = one_frame();
  d.codes[5] = 15;  // 32-bit counts
  d.frames[0].optional_bytes = 2;
  d.frames[0].optional = {0xAB, 0xCD};
  test::frame_header second;
  second.optional_bytes = count;
  d.frames.push_back(second);
  return d;
}

// The case as test output names it (the name, not its bytes).
void PrintTo(const optional_case &c, std::ostream *os) { *os << c.name; }

class OptionalBytes : public ::testing::TestWithParam<optional_case> {};

TEST_P(OptionalBytes, BeyondTheDirectionAreRefusedBeforeAllocating) {
  const optional_case &c = GetParam();
  // The frame headers end at bit 62 + 2 * 69 = 200: frame 1's bytes start at byte 27.
  const int64_t bytes = static_cast<int64_t>(optional_frames(0).bits().bytes.size());
  const int64_t left = bytes - 27;
  const uint32_t count = static_cast<uint32_t>(c.count == -1 ? left : c.count == -2 ? left + 1 : c.count);
  test::record_ptr rec = record_of({optional_frames(count)}, 2);

  EXPECT_EQ(dcc_decode_directions(rec.get(), 1), 1);
  const std::string end = to_string(bytes * 8);
  EXPECT_EQ(std::string(dcc_error), c.read ? "dcc_read_bits() : want to read behind the end (" + end + " >= " + end +
                                                 ")\ndirection 0, pixel_mask_bitstream_size\n"
                                           : "dcc_read_bytes() : want to read behind the end (" + end + " >= " + end +
                                                 ")\ndirection 0, frame 1\n");
  const dcc_frame_rec &f0 = rec->frame[0][0], &f1 = rec->frame[0][1];
  ASSERT_NE(f0.optional_byte_data, nullptr);
  EXPECT_EQ(f0.optional_byte_data[0], 0xAB);
  EXPECT_EQ(f0.optional_byte_data[1], 0xCD);
  EXPECT_EQ(f1.optional_bytes, count);
  EXPECT_EQ(f1.optional_byte_data != nullptr, c.read);
  if (c.read) {
    EXPECT_EQ(memcmp(f1.optional_byte_data, rec->buffer + rec->dir_offset[0] + 27, count), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Counts, OptionalBytes, ::testing::ValuesIn(optional_cases),
                         [](const ::testing::TestParamInfo<optional_case> &info) { return info.param.name; });

// The report of such a file shows frame 0's bytes and frame 1's label alone.
TEST(OptionalBytes, ReportOfARefusedCount) {
  test::temp_dir dir;
  test::file_header h;
  h.frames_per_dir = 2;
  test::write_file(dir.path / "opt.dcc", test::dcc_file(h, {optional_frames(0x7FFFFFFF)}));
  test::run_result r = test::run_tool({"opt.dcc"}, dir.path);

  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("      optional_bytes = 2\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("      optional datas = AB CD\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("      optional_bytes = 2147483647\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("      optional datas =\n"), std::string::npos) << r.out;
}

// A count of 2^31 or more is negative for the byte reader's signed count,
// which reads nothing: the frame gets no block, the direction decodes on, and
// the report shows the label alone.
TEST(OptionalBytes, CountsFrom2To31ReadNothing) {
  for (uint32_t count : {0x80000000u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(count);
    test::direction d = two_frames();
    d.codes[5] = 15;  // 32-bit counts
    d.frames[1].optional_bytes = count;
    test::temp_dir dir;
    test::file_header h;
    h.frames_per_dir = 2;
    test::write_file(dir.path / "opt.dcc", test::dcc_file(h, {d}));
    test::run_result r = test::run_tool({"opt.dcc"}, dir.path);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.err, "");
    const std::string frame_1 = r.out.substr(r.out.find("   frame   1\n"));
    EXPECT_NE(frame_1.find("      optional_bytes = " + std::to_string(count) + "\n"), std::string::npos) << frame_1;
    EXPECT_NE(frame_1.find("      optional datas =\n"), std::string::npos) << frame_1;
    EXPECT_EQ(r.out.substr(r.out.size() - 15), "\ndcc_error[] :\n");

    test::record_ptr rec = record_of({d}, 2);
    EXPECT_EQ(dcc_decode_directions(rec.get(), 1), 0) << dcc_error;
    EXPECT_EQ(rec->frame[0][1].optional_byte_data, nullptr);
  }
}

// A decoded direction is not decoded again: the second call reads nothing.
TEST(Direction, SecondCallChangesNothing) {
  test::record_ptr rec = record_of({two_frames()}, 2);
  test::temp_dir dir;
  test::in_directory cd(dir.path);
  ASSERT_EQ(dcc_decode_directions(rec.get(), 1), 0) << dcc_error;
  dcc_direction_rec before;
  memcpy(&before, &rec->direction[0], sizeof before);
  BITMAP *frame_bmp = rec->frame[0][1].bmp;

  EXPECT_EQ(dcc_dir_bitstream(rec.get(), 0), 0);
  EXPECT_EQ(memcmp(&before, &rec->direction[0], sizeof before), 0);
  EXPECT_EQ(rec->frame[0][1].bmp, frame_bmp);
}

// A direction box 0 pixels wide: its frames are decoded and kept.
TEST(Direction, EmptyBoxKeepsItsFrames) {
  test::direction d;
  d.frames[0].width = 0;
  d.pixel_codes.put(0, 4);  // the one cell, 0 x 4 pixels, has no value
  test::record_ptr rec = record_of({d}, 1);

  ASSERT_EQ(dcc_decode_directions(rec.get(), 1), 0) << dcc_error;
  EXPECT_EQ(rec->direction[0].box.width, 0);
  EXPECT_EQ(rec->frame[0][0].nb_cells_w, 1);
  EXPECT_EQ(rec->frame[0][0].nb_cells_h, 1);
  ASSERT_NE(rec->frame[0][0].bmp, nullptr);
  EXPECT_EQ(rec->frame[0][0].bmp->w, 0);
  EXPECT_EQ(rec->frame[0][0].bmp->h, 4);
}

}  // namespace
