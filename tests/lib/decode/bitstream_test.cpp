// The bit and byte readers: bit order, sign extension, the end of a stream and
// what a failed read leaves behind.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "dcc_bitstream.h"
#include "dcc_file_header.h"

namespace {

// One read with everything it should leave behind: the return value (0 for success, 1 for
// failure), the stored value, the cursor and the message. A failed read has expected values too,
// since it still stores something.
struct read_case {
  const char *name;
  std::vector<uint8_t> bytes;
  uint32_t size;         // stream size in bits
  uint32_t start_num;    // cur_bit_num before the read (the cursor is placed there)
  int nb_bit;
  int is_signed;
  int result;
  uint32_t value;
  uint32_t end_num;      // cur_bit_num after the read
  const char *message;   // dcc_error after a failed read
};

// Splits a bit position into the three cursor fields, which must agree: 12 becomes byte 1, bit 4.
// The record points into `bytes`, so the vector has to outlive it.
dcc_bitstream_rec cursor_at(const std::vector<uint8_t> &bytes, uint32_t size, uint32_t num) {
  dcc_bitstream_rec bs = {};
  bs.data = bytes.data();
  bs.size = size;
  bs.cur_byte = num / 8;
  bs.cur_bit = static_cast<uint8_t>(num % 8);
  bs.cur_bit_num = num;
  return bs;
}

// Bits are taken from the lowest of each byte upwards. In byte_across_bytes the high nibble of
// 0xA5 (0xA) becomes the low half and the low nibble of 0x3C (0xC) the high half, giving 0xCA. A
// bit count out of range stores 0 and leaves the cursor alone, whereas running into the end stores
// the bits there were, without sign extension, and leaves the cursor at the end.
const read_case read_cases[] = {
    {"nibble_first", {0xA5, 0x3C}, 16, 0, 4, 0, 0, 5, 4, ""},
    {"byte_across_bytes", {0xA5, 0x3C}, 16, 4, 8, 0, 0, 0xCA, 12, ""},
    {"zero_bits", {0xFF}, 8, 3, 0, 0, 0, 0, 3, ""},
    {"zero_bits_at_end", {0xFF}, 8, 8, 0, 1, 0, 0, 8, ""},
    {"signed_all_ones", {0x0F}, 8, 0, 4, 1, 0, 0xFFFFFFFF, 4, ""},
    {"signed_top_bit", {0x08}, 8, 0, 4, 1, 0, 0xFFFFFFF8, 4, ""},
    {"signed_positive", {0x07}, 8, 0, 4, 1, 0, 7, 4, ""},
    {"signed_one_bit", {0x01}, 8, 0, 1, 1, 0, 0xFFFFFFFF, 1, ""},
    {"unsigned_all_ones", {0x0F}, 8, 0, 4, 0, 0, 15, 4, ""},
    {"signed_32_minus_two", {0xFE, 0xFF, 0xFF, 0xFF}, 32, 0, 32, 1, 0, 0xFFFFFFFE, 32, ""},
    {"signed_32_min", {0x00, 0x00, 0x00, 0x80}, 32, 0, 32, 1, 0, 0x80000000, 32, ""},
    {"unaligned_32", {0xF0, 0xFF, 0xFF, 0xFF, 0x0F}, 40, 4, 32, 0, 0, 0xFFFFFFFF, 36, ""},
    {"too_many_bits", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 40, 0, 33, 0, 1, 0, 0,
     "dcc_read_bits() : can't read more than 32 bits at once\n"},
    {"negative_bits", {0xFF}, 8, 0, -1, 0, 1, 0, 0, "dcc_read_bits() : can't read -1 bits\n"},
    {"end_keeps_partial_bits", {0x00, 0x03}, 10, 8, 4, 0, 1, 3, 10,
     "dcc_read_bits() : want to read behind the end (10 >= 10)\n"},
    {"end_partial_not_sign_extended", {0x00, 0x03}, 10, 8, 4, 1, 1, 3, 10,
     "dcc_read_bits() : want to read behind the end (10 >= 10)\n"},
    {"read_at_end", {0xFF}, 8, 8, 1, 0, 1, 0, 8, "dcc_read_bits() : want to read behind the end (8 >= 8)\n"},
};

// The case as test output names it (the name, not its bytes).
void PrintTo(const read_case &c, std::ostream *os) { *os << c.name; }

class ReadBits : public ::testing::TestWithParam<read_case> {};

TEST_P(ReadBits, ValueCursorAndMessage) {
  const read_case &c = GetParam();
  dcc_reset_tables();
  dcc_bitstream_rec bs = cursor_at(c.bytes, c.size, c.start_num);
  // A value that no case expects, so a read that stores nothing is noticed.
  uint32_t value = 0xDEADBEEF;
  EXPECT_EQ(dcc_read_bits(&bs, c.nb_bit, c.is_signed, &value), c.result);
  EXPECT_EQ(value, c.value);
  EXPECT_EQ(bs.cur_bit_num, c.end_num);
  // cur_bit_num always equals cur_byte * 8 + cur_bit (these cursors start at bit 0).
  EXPECT_EQ(bs.cur_byte * 8 + bs.cur_bit, c.end_num);
  // Cases that succeed expect an empty message, so text left by an earlier failure would show
  // here.
  EXPECT_EQ(std::string(dcc_error), c.message);
}

// The case names become part of the test names, so they must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ReadBits, ::testing::ValuesIn(read_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// The cursor is filled by hand because cursor_at would tie cur_bit_num to the byte position. Here
// cur_bit_num counts from the stream's own first bit, so it ends at 5 while the byte position is
// bit 10. The last read must fail by that count, although byte 1 still has bits left.
TEST(ReadBits, StreamStartingInsideAByte) {
  // A stream whose first bit is bit 5 of its first byte.
  const std::vector<uint8_t> bytes = {0xE0, 0x02};
  dcc_bitstream_rec bs = {};
  bs.data = bytes.data();
  bs.size = 5;
  bs.cur_bit = 5;
  uint32_t value;
  ASSERT_EQ(dcc_read_bits(&bs, 5, 0, &value), 0);
  EXPECT_EQ(value, 0x17u);  // bits 5..7 of byte 0 (1, 1, 1), then bits 0..1 of byte 1 (0, 1)
  EXPECT_EQ(bs.cur_byte, 1u);
  EXPECT_EQ(bs.cur_bit, 2);
  EXPECT_EQ(bs.cur_bit_num, 5u);
  EXPECT_EQ(dcc_read_bits(&bs, 1, 0, &value), 1);
}

// Every width from 0 to 32, signed and not, at every bit position of a stream
// long enough that reads far from its end and reads close to it both occur,
// against the value taken bit by bit.
TEST(ReadBits, AgreesWithBitByBitReadingThroughTheWholeStream) {
  std::vector<uint8_t> bytes(40);
  // A fixed seed gives the same bytes on every run, so a failing step can be repeated.
  uint32_t seed = 12345;
  for (uint8_t &b : bytes) b = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 16);
  // 8 * 40 - 3 = 317 bits, so the stream ends inside its last byte and a reader that only checked
  // whole bytes would go too far.
  const uint32_t size = 8 * static_cast<uint32_t>(bytes.size()) - 3;
  auto bit_at = [&](uint32_t i) { return (bytes[i / 8] >> (i % 8)) & 1u; };
  dcc_bitstream_rec bs = cursor_at(bytes, size, 0);
  uint32_t pos = 0;
  for (int step = 0; pos < size; ++step) {
    const int nb_bit = step % 33;
    const int is_signed = step % 2;
    uint32_t expected = 0;
    // Stops at the end of the stream, so a read that does not fit expects just the bits that
    // remain.
    for (int i = 0; i < nb_bit && pos + static_cast<uint32_t>(i) < size; ++i) expected |= bit_at(pos + i) << i;
    const bool fits = pos + static_cast<uint32_t>(nb_bit) <= size;
    // Sign extension applies to complete reads only. The width limits keep both shifts defined: 0
    // would shift by -1 and 32 by the full width of the type. Three bits 101 become 0xFFFFFFFD.
    if (fits && is_signed && nb_bit > 0 && nb_bit < 32 && (expected >> (nb_bit - 1)) & 1u)
      expected |= ~uint32_t{0} << nb_bit;
    uint32_t value;
    ASSERT_EQ(dcc_read_bits(&bs, nb_bit, is_signed, &value), fits ? 0 : 1) << "step " << step;
    ASSERT_EQ(value, expected) << "step " << step << ", " << nb_bit << " bits at " << pos;
    // A read that does not fit moves the cursor to the end, which also ends the loop. This happens
    // at step 25, which wants 25 bits at position 300 with 17 left.
    pos = fits ? pos + static_cast<uint32_t>(nb_bit) : size;
    ASSERT_EQ(bs.cur_bit_num, pos);
    ASSERT_EQ(bs.cur_byte * 8 + bs.cur_bit, pos);
  }
}

// The reader fills an int32_t just as well: the extended pattern 0xFFFFFFFE is then -2 with no
// conversion by the caller.
TEST(ReadBits, SignedReadIntoSignedField) {
  const std::vector<uint8_t> bytes = {0xFE, 0x03};  // 10-bit field 0x3FE = -2
  dcc_bitstream_rec bs = cursor_at(bytes, 16, 0);
  int32_t value = 0;
  ASSERT_EQ(dcc_read_bits(&bs, 10, 1, &value), 0);
  EXPECT_EQ(value, -2);
}

// Bit 8 is the start of byte 1, so the bytes 2, 3 and 4 are copied. The read finishes exactly at
// bit 32, the stream's size, which is not a failure.
TEST(ReadBytes, CopiesAndAdvances) {
  const std::vector<uint8_t> bytes = {1, 2, 3, 4};
  dcc_bitstream_rec bs = cursor_at(bytes, 32, 8);
  uint8_t out[3] = {0, 0, 0};
  ASSERT_EQ(dcc_read_bytes(&bs, 3, out), 0);
  EXPECT_EQ(out[0], 2);
  EXPECT_EQ(out[2], 4);
  EXPECT_EQ(bs.cur_byte, 4u);
  EXPECT_EQ(bs.cur_bit_num, 32u);
}

// Four bytes are wanted and two exist: both are stored, the rest of `out` is untouched, and the
// cursor stays at the end.
TEST(ReadBytes, EndStoresTheBytesBeforeIt) {
  const std::vector<uint8_t> bytes = {7, 8};
  dcc_bitstream_rec bs = cursor_at(bytes, 16, 0);
  uint8_t out[4] = {0, 0, 0, 0};
  EXPECT_EQ(dcc_read_bytes(&bs, 4, out), 1);
  EXPECT_EQ(std::string(dcc_error), "dcc_read_bytes() : want to read behind the end (16 >= 16)\n");
  EXPECT_EQ(out[0], 7);
  EXPECT_EQ(out[1], 8);
  EXPECT_EQ(out[2], 0);
  EXPECT_EQ(bs.cur_byte, 2u);
}

// The alignment check comes before the count matters, so even a read of 0 bytes fails at bit 3,
// with the cursor left in place.
TEST(ReadBytes, MisalignedCursorReadsNothingEvenForZeroBytes) {
  const std::vector<uint8_t> bytes = {0xFF, 0xFF};
  for (int count : {0, 1}) {
    dcc_bitstream_rec bs = cursor_at(bytes, 16, 3);
    uint8_t out = 0;
    EXPECT_EQ(dcc_read_bytes(&bs, count, &out), 1);
    EXPECT_EQ(std::string(dcc_error),
              "dcc_read_bytes() : bytes reading must be aligned on a byte boundary (cur_bit = 3)\n");
    EXPECT_EQ(out, 0);
    EXPECT_EQ(bs.cur_bit_num, 3u);
  }
}

// A negative count succeeds here, unlike a negative bit count in dcc_read_bits. Nothing is stored,
// which is why a null destination will do.
TEST(ReadBytes, ZeroOrNegativeCountReadsNothing) {
  const std::vector<uint8_t> bytes = {0xFF};
  for (int count : {0, -5}) {
    dcc_bitstream_rec bs = cursor_at(bytes, 8, 8);  // even at the end
    EXPECT_EQ(dcc_read_bytes(&bs, count, nullptr), 0);
    EXPECT_EQ(bs.cur_bit_num, 8u);
  }
}

// Both cursors start at byte 1 and run out after two bytes. The messages can be compared although
// the counts differ, because they give the position and not the count. The huge count also catches
// a size worked out in 32 bits, where 0xFFFFFFFF * 8 wraps.
TEST(SkipBytes, FailsExactlyAsTheReaderWould) {
  const std::vector<uint8_t> bytes = {1, 2, 3};
  dcc_bitstream_rec skip = cursor_at(bytes, 24, 8), read = skip;
  uint8_t out[8];
  EXPECT_EQ(dcc_read_bytes(&read, 8, out), 1);
  // Copied now, because the skip below writes its own message to dcc_error.
  std::string read_message = dcc_error;
  EXPECT_EQ(dcc_skip_bytes(&skip, 0xFFFFFFFFu), 1);
  EXPECT_EQ(std::string(dcc_error), read_message);
  EXPECT_EQ(skip.cur_bit_num, read.cur_bit_num);
}

}  // namespace
