// The file header, the loop over directions and the overall box.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "dcc_error.h"
#include "dcc_decode.h"
#include "dcc_file_header.h"
#include "test_support.h"

namespace {

// A direction of one 4 x 4 frame of colour 0 at (x, y) - (x + 3, y + 3).
test::direction solid_direction(int32_t x, int32_t y) {
  test::direction d;
  d.frames[0].xoffset = x;
  // The frame's yoffset names its bottom row, so y + 3 makes a frame 4 high cover y to y + 3: with
  // y = -20 the box runs from -20 to -17.
  d.frames[0].yoffset = y + 3;
  test::put_increment(d.pixel_codes, 0);  // no value: the cell is all colour 0
  return d;
}

// Builds the 15 fixed bytes of a header: three single bytes, then three little-endian 32-bit
// values. The table of direction offsets starts at byte 15 and is not written here, so a caller
// that wants directions appends it.
std::vector<uint8_t> header_bytes(uint8_t directions, int32_t frames, int32_t tag, int32_t final_size) {
  dcc_bit_writer w;
  w.put_byte(0x74);
  w.put_byte(6);
  w.put_byte(directions);
  w.put_le32(static_cast<uint32_t>(frames));
  w.put_le32(static_cast<uint32_t>(tag));
  w.put_le32(static_cast<uint32_t>(final_size));
  return w.bytes;
}

TEST(FileHeader, EmptyFileFailsAtTheFirstByte) {
  test::record_ptr rec({});
  EXPECT_EQ(dcc_decode_directions(rec.get(), 0xFFFFFFFF), 1);
  EXPECT_EQ(std::string(dcc_error), "dcc_read_bytes() : want to read behind the end (0 >= 0)\n");
  EXPECT_FALSE(rec->header_done);
  // The bounds start inverted, so that the first box merged replaces them. The failed call leaves
  // them so and computes no size from them.
  EXPECT_EQ(rec->box.xmin, INT32_MAX);
  EXPECT_EQ(rec->box.xmax, INT32_MIN);
  EXPECT_EQ(rec->box.width, 0);
  EXPECT_EQ(rec->box.height, 0);
}

TEST(FileHeader, CutInsideTag) {
  std::vector<uint8_t> bytes = header_bytes(0, 12, 0x0A0B0C0D, 99);
  // The tag takes bytes 7 to 10, so 9 bytes keep its two low ones, 0D and 0C, and the read fails
  // at bit 9 * 8 = 72.
  bytes.resize(9);
  test::record_ptr rec(bytes);
  EXPECT_EQ(dcc_decode_directions(rec.get(), 0xFFFFFFFF), 1);
  EXPECT_EQ(std::string(dcc_error), "dcc_read_bytes() : want to read behind the end (72 >= 72)\n");
  EXPECT_EQ(rec->file_signature, 0x74);
  EXPECT_EQ(rec->version, 6);
  EXPECT_EQ(rec->frames_per_dir, 12);
  EXPECT_EQ(rec->tag, 0x0C0D);  // the bytes present, in the low-order bytes
  EXPECT_EQ(rec->final_dc6_size, 0);
  EXPECT_EQ(rec->dir_offset[0], 0);
}

TEST(FileHeader, NoDirections) {
  test::record_ptr rec(header_bytes(0, 1, 1, 480));
  EXPECT_EQ(dcc_decode_directions(rec.get(), 0xFFFFFFFF), 0);
  EXPECT_TRUE(rec->header_done);
  EXPECT_EQ(rec->final_dc6_size, 480);
  EXPECT_EQ(rec->box.xmin, INT32_MAX);
  EXPECT_EQ(rec->box.ymax, INT32_MIN);
  // With nothing merged, the size still comes from the starting bounds: INT32_MIN - INT32_MAX + 1
  // wraps round in 32 bits to 2.
  EXPECT_EQ(rec->box.width, 2);
  EXPECT_EQ(rec->box.height, 2);
  EXPECT_EQ(std::string(dcc_error), "");
}

TEST(FileHeader, SecondCallWithAnotherMask) {
  test::file_header h;
  test::record_ptr rec(test::dcc_file(h, {solid_direction(0, 0), solid_direction(10, -20)}));
  ASSERT_EQ(dcc_decode_directions(rec.get(), 1u), 0);
  EXPECT_EQ(rec->box.xmin, 0);
  EXPECT_EQ(rec->box.xmax, 3);
  EXPECT_EQ(rec->direction[1].bmp, nullptr);

  // Damages the signature byte in memory, so that a second read of the header would show up in
  // file_signature below.
  rec->buffer[0] = 0x11;  // the header is not read again
  // Stale text, to show that a successful call clears the message too.
  strcpy(dcc_error, "left over");
  ASSERT_EQ(dcc_decode_directions(rec.get(), 2u), 0);
  EXPECT_EQ(rec->file_signature, 0x74);
  EXPECT_EQ(std::string(dcc_error), "");
  const dcc_box_rec &b = rec->box;  // the newly selected direction alone
  EXPECT_EQ(b.xmin, 10);
  EXPECT_EQ(b.ymin, -20);
  EXPECT_EQ(b.xmax, 13);
  EXPECT_EQ(b.ymax, -17);
  EXPECT_EQ(b.width, 4);

  // The union spans x from 0 to 13 and y from -20 to 3, hence 14 by 24.
  ASSERT_EQ(dcc_decode_directions(rec.get(), 3u), 0);  // decoded directions still join the box
  EXPECT_EQ(rec->box.width, 14);
  EXPECT_EQ(rec->box.height, 24);

  ASSERT_EQ(dcc_decode_directions(rec.get(), 0u), 0);  // no direction: the starting bounds
  EXPECT_EQ(rec->box.width, 2);
}

TEST(FileHeader, DirectionThatFailedIsDecodedAfreshByTheNextCall) {
  test::direction d = solid_direction(0, 0);
  d.codes[5] = 3;  // optional_bytes: 4 bits
  d.frames[0].optional_bytes = 2;
  d.frames[0].optional = {0xAB, 0xCD};
  // The first 62 bits are the direction header, then come the frame header's fields, 1 bit to
  // reach the byte boundary at 104, 16 bits of optional bytes, the 20-bit pixel_mask size and 100
  // bits of the map. The cut falls at bit 240, a whole byte, and entry 100 is the first that
  // cannot be read.
  d.cut_at_bit = 62 + 8 + 8 + 10 + 10 + 4 + 1 + 1 + 16 + 20 + 100;  // inside the pixel-values map
  test::record_ptr rec(test::dcc_file(test::file_header{}, {d}));
  ASSERT_EQ(dcc_decode_directions(rec.get(), 1u), 1);
  const std::string first = dcc_error;
  // The blocks of the failed attempt are replaced, not leaked (the sanitized
  // build of this suite checks for leaks).
  ASSERT_EQ(dcc_decode_directions(rec.get(), 1u), 1);
  EXPECT_EQ(std::string(dcc_error), first);
  EXPECT_NE(first.find("direction 0, pixel_values 100\n"), std::string::npos);
  // The optional bytes come before the map, so the second attempt has read them again by the time
  // it fails.
  ASSERT_NE(rec->frame[0][0].optional_byte_data, nullptr);
  EXPECT_EQ(rec->frame[0][0].optional_byte_data[1], 0xCD);
}

struct capacity_case {
  // Becomes part of the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  const char *name;
  uint8_t directions;
  int32_t frames;
  int cut;  // bytes kept, 0 for all
  const char *message;
};

// In the cut case the 5 bytes end after FF 0F of the frame count. Those two bytes alone give 4095,
// above the capacity, yet the read error is what gets reported.
const capacity_case capacity_cases[] = {
    {"directions_33", 33, 1, 0, "dcc_read_file_header() : 33 directions, at most 32 can be decoded\n"},
    {"directions_255", 255, 1, 0, "dcc_read_file_header() : 255 directions, at most 32 can be decoded\n"},
    {"frames_257", 1, 257, 0, "dcc_read_file_header() : 257 frames per direction, at most 256 can be decoded\n"},
    {"frames_max", 1, INT32_MAX, 0,
     "dcc_read_file_header() : 2147483647 frames per direction, at most 256 can be decoded\n"},
    {"frames_cut_above_capacity", 1, 0x00000FFF, 5, "dcc_read_bytes() : want to read behind the end (40 >= 40)\n"},
};

// The case as test output names it (the name, not its bytes).
void PrintTo(const capacity_case &c, std::ostream *os) { *os << c.name; }

class OverCapacity : public ::testing::TestWithParam<capacity_case> {};

TEST_P(OverCapacity, RefusedAndNeverKept) {
  const capacity_case &c = GetParam();
  std::vector<uint8_t> bytes = header_bytes(c.directions, c.frames, 1, 0);
  // Uncut files get zeros for up to 255 offsets of 4 bytes, so the refusal cannot come from a
  // short offset table.
  bytes.resize(c.cut ? static_cast<size_t>(c.cut) : bytes.size() + 4 * 255, 0);
  test::record_ptr rec(bytes);
  EXPECT_EQ(dcc_decode_directions(rec.get(), 0xFFFFFFFF), 1);
  EXPECT_EQ(std::string(dcc_error), c.message);
  // The limits hold for the stored counts even after a failure, including the partial count of the
  // cut case.
  EXPECT_LE(rec->directions, DCC_MAX_DIRECTIONS);
  EXPECT_LE(rec->frames_per_dir, DCC_MAX_FRAMES);
  EXPECT_FALSE(rec->header_done);
}

INSTANTIATE_TEST_SUITE_P(Cases, OverCapacity, ::testing::ValuesIn(capacity_cases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(FileHeader, FullCapacityIsRead) {
  std::vector<uint8_t> bytes = header_bytes(32, 256, 1, 0);
  for (int d = 0; d < 32; ++d) {
    // These offsets lie far behind the 143 bytes of the file. Reading the header accepts them, as
    // the range check belongs to decoding a direction.
    uint32_t offset = 1000 + static_cast<uint32_t>(d);
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(offset >> (8 * i)));
  }
  test::record_ptr rec(bytes);
  dcc_reset_tables();
  EXPECT_EQ(dcc_read_file_header(rec.get()), 0);
  EXPECT_EQ(rec->directions, 32);
  EXPECT_EQ(rec->frames_per_dir, 256);
  EXPECT_EQ(rec->dir_offset[31], 1031);
}

TEST(ErrorText, ChainsAreCutAtTheBufferEnd) {
  dcc_reset_tables();
  dcc_error_set("first %s\n", "message");
  // About 3200 characters are offered in all, more than the buffer takes.
  for (int i = 0; i < 100; ++i) dcc_error_append("context line %i of a long chain\n", i);
  // strnlen keeps the check inside the buffer even if the terminator were missing. A full buffer
  // holds one character less than its size.
  EXPECT_EQ(strnlen(dcc_error, sizeof dcc_error), sizeof dcc_error - 1);
  // rfind from position 0 tests the prefix alone: the cut drops the end of the chain and keeps the
  // first failure.
  EXPECT_EQ(std::string(dcc_error).rfind("first message\ncontext line 0", 0), 0u);
  dcc_error_set("short\n");  // a new failure replaces the chain
  EXPECT_EQ(std::string(dcc_error), "short\n");
}

}  // namespace
