// The DCC writer on its own: bit order, width codes, the cell grid, the file
// layout, the refusals, and seeded animations read back by the tests' own
// reader, which draws them as the decoder does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "dcc_bit_writer.h"
#include "dcc_enc_cell_code.h"
#include "dcc_enc_header.h"
#include "dcc_encoder.h"
#include "dcc_fixture_animation.h"
#include "dcc_fixture_reader.h"

namespace {

// The sizes are widened to size_t before they are multiplied, so no 32-bit product is formed on
// the way, and a frame of 0 x 0 gets an empty pixel vector. The other fields keep the defaults of
// dcc_enc_frame.
dcc_enc_frame solid_frame(int32_t w, int32_t h, uint8_t colour) {
  dcc_enc_frame f;
  f.width = static_cast<uint32_t>(w);
  f.height = static_cast<uint32_t>(h);
  f.pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h), colour);
  return f;
}

constexpr int smallest = -1;  // a flag for one_direction: the writer's choice

// Bit 2 of flag turns on the equal-cell stream, bit 1 the encoding-type and raw_pixel streams, so
// the default of 3 uses both. With smallest, smallest_flag decides and compression_flag is just
// set to 0. The range is not checked here: a 4 passes through to the writer, as the refusal test
// needs.
dcc_enc_file one_direction(std::vector<dcc_enc_frame> frames, int flag = 3) {
  dcc_enc_file file;
  file.directions.resize(1);
  file.directions[0].frames = std::move(frames);
  file.directions[0].smallest_flag = flag == smallest;
  file.directions[0].compression_flag = flag == smallest ? 0 : static_cast<uint32_t>(flag);
  return file;
}



// Encodes, reads back with the test reader and compares every frame with
// what the writer says the decoder draws.
void expect_round_trip(const dcc_enc_file &file, const std::string &label) {
  // The ASSERT macros below return from this helper alone, not from the test that calls it. A
  // caller that wants to stop after a mismatch has to look at HasFatalFailure() itself, as the
  // seeded test does.
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(dcc_encode(file, &bytes, &error)) << label << ": " << error;
  dcc_fixture_file read;
  ASSERT_TRUE(dcc_fixture_read(bytes, &read, &error)) << label << ": " << error;
  auto expected = dcc_expected_frames(file);
  ASSERT_EQ(read.dirs.size(), file.directions.size()) << label;
  for (size_t d = 0; d < read.dirs.size(); ++d) {
    ASSERT_EQ(read.dirs[d].images.size(), expected[d].size()) << label;
    for (size_t f = 0; f < expected[d].size(); ++f) {
      const dcc_enc_image &got = read.dirs[d].images[f], &want = expected[d][f];
      ASSERT_EQ(got.width, want.width) << label << " d" << d << " f" << f;
      ASSERT_EQ(got.height, want.height) << label << " d" << d << " f" << f;
      ASSERT_TRUE(got.pixels == want.pixels) << label << ": pixels differ in direction " << d << ", frame " << f;
    }
  }
}

TEST(DccBitWriter, WritesLeastSignificantBitFirstAcrossBytes) {
  dcc_bit_writer w;
  // The 5 fills the low four bits of byte 0. The low half of 0xCA, the A, goes into the free high
  // bits of that byte and makes 0xA5; the C starts byte 1 as 0x0C.
  w.put(5, 4);
  w.put(0xCA, 8);
  EXPECT_EQ(w.nbits, 12u);
  ASSERT_EQ(w.bytes.size(), 2u);
  EXPECT_EQ(w.bytes[0], 0xA5);
  EXPECT_EQ(w.bytes[1], 0x0C);
  // From bit 12, 32 ones reach up to bit 43, the low half of byte 5. align() then pads with zeros
  // from 44 bits to 48.
  w.put(0xFFFFFFFF, 32);
  w.align();
  EXPECT_EQ(w.nbits, 48u);
  EXPECT_EQ(w.bytes[1], 0xFC);
  EXPECT_EQ(w.bytes[5], 0x0F);

  // append() has to shift, since a ends in the middle of a byte. Bits 0 to 2 hold the 1, bits 3 to
  // 11 the nine ones, bits 12 and 13 two zeros. The zeros leave no mark in the bytes, so nbits is
  // what proves that they were appended.
  dcc_bit_writer a, b;
  a.put(1, 3);
  b.put(0x1FF, 9);
  b.put(0, 2);
  a.append(b);
  EXPECT_EQ(a.nbits, 14u);
  EXPECT_EQ(a.bytes[0], 0xF9);
  EXPECT_EQ(a.bytes[1], 0x0F);
}

TEST(DccEncoderHeader, WidthCodeIsTheSmallestThatHoldsTheValue) {
  struct {
    int64_t value;
    bool is_signed;
    int code;
  } cases[] = {
      {0, false, 0},          {1, false, 1},           {2, false, 2},          {3, false, 2},
      {4, false, 3},          {15, false, 3},          {16, false, 4},         {255, false, 5},
      {256, false, 6},        {65535, false, 9},       {65536, false, 10},     {(1 << 20) - 1, false, 10},
      {1 << 20, false, 11},   {(1 << 24) - 1, false, 11}, {1 << 24, false, 12}, {0xFFFFFFFFll, false, 15},
      {0, true, 0},           {-1, true, 1},           {1, true, 2},           {-2, true, 2},
      {2, true, 3},           {7, true, 3},            {-8, true, 3},          {8, true, 4},
      {-9, true, 4},          {-(1 << 23), true, 11},  {1 << 23, true, 12},    {INT32_MAX, true, 15},
      {INT32_MIN, true, 15},
  };
  // The codes name widths that grow in uneven steps: 15 fits the 4 bits of code 3, 16 takes the 6
  // bits of code 4, and 65536, which needs 17, the 20 bits of code 10. Signed values need a sign
  // bit as well, so -8 stays in 4 bits while 8 needs 5 and moves on to code 4. Zero takes code 0,
  // no bits at all.
  for (const auto &c : cases) {
    int code = c.is_signed ? dcc_enc_signed_width_code(c.value) : dcc_enc_unsigned_width_code(static_cast<uint64_t>(c.value));
    EXPECT_EQ(code, c.code) << c.value << (c.is_signed ? " signed" : " unsigned");
  }
}

TEST(DccEncoderHeader, WidthCodesCoverEveryFrameOfTheDirection) {
  // The extremes are shared out: a has the greater height and coded_bytes, b the greater width, x
  // offset and number of optional bytes. Codes taken from one frame alone would be too narrow for
  // the other.
  dcc_enc_frame a = solid_frame(3, 20, 1), b = solid_frame(17, 2, 1);
  a.xoffset = -5;
  b.xoffset = 100;
  a.yoffset = 0;
  b.yoffset = 0;
  a.coded_bytes = 70000;
  b.set_optional({1, 2, 3});
  dcc_enc_direction dir;
  dir.frames = {a, b};
  uint8_t c[DCC_NB_FRAME_FIELDS];
  dcc_enc_choose_width_codes(dir, c);
  EXPECT_EQ(c[DCC_FIELD_VARIABLE0], 0);
  EXPECT_EQ(c[DCC_FIELD_WIDTH], 4);   // 17 takes 5 bits: the 6 bits of code 4
  EXPECT_EQ(c[DCC_FIELD_HEIGHT], 4);  // 20
  EXPECT_EQ(c[DCC_FIELD_XOFFSET], 5); // 100 needs 8 signed bits
  EXPECT_EQ(c[DCC_FIELD_YOFFSET], 0);
  EXPECT_EQ(c[DCC_FIELD_OPTIONAL_BYTES], 2);
  EXPECT_EQ(c[DCC_FIELD_CODED_BYTES], 10);
}

TEST(DccEncoderFile, HeaderOffsetsAndDirectionHeaderAreWhereTheDecoderReadsThem) {
  dcc_enc_file file;
  file.facts.file_signature = 0x74;
  file.facts.version = 6;
  file.facts.tag = -2;
  file.facts.final_dc6_size = 0x01020304;
  file.directions.resize(2);
  for (int d = 0; d < 2; ++d) {
    dcc_enc_frame f = solid_frame(6, 3, static_cast<uint8_t>(9 + d));
    f.xoffset = -3;
    f.yoffset = 2;
    f.set_optional({0xAB});
    file.directions[d].frames = {f};
    file.directions[d].compression_flag = d == 0 ? 0 : 3;
    file.directions[d].outsize_coded = 0xDEADBEEF;
  }
  std::vector<uint8_t> bytes;
  std::vector<dcc_enc_direction_stats> stats;
  std::string error;
  ASSERT_TRUE(dcc_encode_with_stats(file, &bytes, &stats, &error)) << error;
  // Signature, version and direction count take one byte each. Frames per direction (1), tag (-2)
  // and final_dc6_size follow with four bytes each, lowest byte first. That makes 15 bytes, and
  // the two offsets behind them put the first direction at 15 + 2 * 4 = 23.
  const uint8_t head[15] = {0x74, 6, 2, 1, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 4, 3, 2, 1};
  ASSERT_GE(bytes.size(), 23u);
  EXPECT_EQ(std::memcmp(bytes.data(), head, 15), 0);
  // The top byte is widened before its shift: a uint8_t promotes to int, and a byte of 0x80 or
  // more shifted by 24 would not fit one.
  uint32_t off0 = bytes[15] | bytes[16] << 8 | bytes[17] << 16 | static_cast<uint32_t>(bytes[18]) << 24;
  uint32_t off1 = bytes[19] | bytes[20] << 8 | bytes[21] << 16 | static_cast<uint32_t>(bytes[22]) << 24;
  EXPECT_EQ(off0, 23u);
  EXPECT_EQ(off0, stats[0].offset);
  EXPECT_EQ(off1, off0 + stats[0].size);
  EXPECT_EQ(bytes.size(), off1 + stats[1].size);
  // outsize_coded, then compression_flag in the next two bits.
  EXPECT_EQ(bytes[off0], 0xEF);
  EXPECT_EQ(bytes[off0 + 3], 0xDE);
  EXPECT_EQ(bytes[off0 + 4] & 3, 0);
  EXPECT_EQ(bytes[off1 + 4] & 3, 3);

  dcc_fixture_file read;
  ASSERT_TRUE(dcc_fixture_read(bytes, &read, &error)) << error;
  for (int d = 0; d < 2; ++d) {
    const dcc_fixture_direction &rd = read.dirs[static_cast<size_t>(d)];
    EXPECT_EQ(rd.outsize_coded, 0xDEADBEEFu);
    EXPECT_EQ(rd.frames[0].xoffset, -3);
    EXPECT_EQ(rd.frames[0].yoffset, 2);
    EXPECT_EQ(rd.frames[0].optional_data, std::vector<uint8_t>{0xAB});
    EXPECT_EQ(rd.pixel_values, std::vector<uint8_t>{static_cast<uint8_t>(9 + d)});
    // With the bottom row at 2 and a height of 3, the box has the rows 0 to 2.
    EXPECT_EQ(rd.box.xmin, -3);
    EXPECT_EQ(rd.box.ymin, 0);  // bottom_up 0: yoffset is the bottom row
    for (int i = 0; i < DCC_NB_FRAME_FIELDS; ++i)
      EXPECT_EQ(rd.width_codes[i], stats[static_cast<size_t>(d)].header.width_codes[i]);
  }
}

TEST(DccEncoderFile, RefusesWhatTheDecoderCannotHold) {
  struct refusal {
    const char *name;
    dcc_enc_file file;
    const char *message;
  };
  std::vector<refusal> cases;
  {
    dcc_enc_file f;
    f.directions.resize(33);
    cases.push_back({"33 directions", f, "33 directions"});
  }
  cases.push_back({"257 frames", one_direction(std::vector<dcc_enc_frame>(257, solid_frame(1, 1, 0))), "257 frames"});
  {
    dcc_enc_file f = one_direction({solid_frame(1, 1, 0)});
    f.directions.push_back(f.directions[0]);
    f.directions[1].frames.push_back(solid_frame(1, 1, 0));
    cases.push_back({"unequal frame counts", f, "every direction has the same number"});
  }
  cases.push_back({"flag 4", one_direction({solid_frame(1, 1, 0)}, 4), "compression_flag 4"});
  {
    dcc_enc_file f = one_direction({solid_frame(2, 2, 0)});
    f.directions[0].frames[0].pixels.pop_back();
    cases.push_back({"short pixels", f, "3 pixels for a frame of 2 x 2"});
  }
  cases.push_back({"optional bytes miscounted", one_direction({solid_frame(1, 1, 0)}),
                   "2 optional bytes where optional_bytes is 1"});
  cases.back().file.directions[0].frames[0].optional = {1, 2};
  cases.back().file.directions[0].frames[0].optional_bytes = 1;
  cases.push_back({"bottom_up 2", one_direction({solid_frame(1, 1, 0)}), "bottom_up 2 is neither 0 nor 1"});
  cases.back().file.directions[0].frames[0].bottom_up = 2;
  cases.push_back({"a width past 32-bit sizes", one_direction({solid_frame(0, 0, 0)}), "leaves 32-bit coordinates"});
  // The height is 0, so the pixel count of 0x80000000 x 0 still agrees with the empty vector, and
  // the width is the one thing left to refuse.
  cases.back().file.directions[0].frames[0].width = 0x80000000u;
  {
    dcc_enc_frame fr = solid_frame(8, 4, 0);
    // The 16 steps run over the right-hand cell, columns 4 to 7 of the 8-pixel rows, with the
    // colours 1 to 5 in turn. The left cell keeps colour 0, so the error has to find the second
    // cell.
    for (int i = 0; i < 16; ++i) fr.pixels[static_cast<size_t>(4 + i % 4 + 8 * (i / 4))] = static_cast<uint8_t>(i % 5 + 1);
    cases.push_back({"five colours", one_direction({fr}), "the cell at (4, 0) of the frame holds 5 colours, a cell can hold at most 4"});
  }
  {
    dcc_enc_frame fr = solid_frame(2, 1, 0);
    fr.xoffset = INT32_MAX;
    cases.push_back({"box past 32 bits", one_direction({fr}), "leaves 32-bit coordinates"});
  }
  {
    dcc_enc_frame a = solid_frame(1, 1, 0), b = solid_frame(1, 1, 0);
    // Each frame's own box fits, but the box around both is 4000000001 pixels wide, more than a
    // signed 32-bit width can hold.
    a.xoffset = -2000000000;
    b.xoffset = 2000000000;
    cases.push_back({"box wider than 32 bits", one_direction({a, b}), "wider or higher"});
  }
  // What kovrast refuses for its size: a bitmap side past 65535 pixels, and
  // kept frames past its memory cap, in one direction or in all together.
  cases.push_back({"a side of 65536 pixels", one_direction({solid_frame(65536, 1, 0)}),
                   "direction 0: the direction box of 65536 x 1 pixels is wider or higher than the 65535 pixels a "
                   "side of a bitmap that the decoder makes"});
  cases.push_back({"a height of 65536 pixels", one_direction({solid_frame(1, 65536, 0)}),
                   "direction 0: the direction box of 1 x 65536 pixels is wider or higher"});
  {
    // Two frames of one pixel at opposite corners make the box huge while the test itself
    // allocates almost nothing. The limit counts the whole box for each frame at one byte a pixel,
    // here 2 * 3600120001 bytes.
    dcc_enc_frame a = solid_frame(1, 1, 0), b = solid_frame(1, 1, 0);
    b.xoffset = b.yoffset = 60000;  // a box of 60001 x 60001 pixels
    cases.push_back({"two frames of 3.6 G pixels", one_direction({a, b}),
                     "direction 0: its 2 frames of 60001 x 60001 pixels take more than the 2146435072 bytes that "
                     "decoding holds"});
    b.xoffset = 39999, b.yoffset = 14999;  // 600 M pixels: 1.2 GB a direction, 2.4 GB in both
    // One direction of 1.2 GB stays under the limit by itself, so the refusal has to come from the
    // sum.
    dcc_enc_file f = one_direction({a, b});
    f.directions.push_back(f.directions[0]);
    cases.push_back({"two directions of 1.2 G bytes", f,
                     "the frames of all directions take 2400000000 bytes, more than the 2146435072 bytes that "
                     "decoding holds"});
  }
  for (const refusal &c : cases) {
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_FALSE(dcc_encode(c.file, &bytes, &error)) << c.name;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
    EXPECT_EQ(error.rfind("dcc_encode() : ", 0), 0u) << c.name << ": " << error;
  }
}

// Frames of 256 colours whose cells all change from one frame to the next.
dcc_enc_file busy_animation(int frames, int32_t w, int32_t h) {
  std::vector<dcc_enc_frame> list;
  for (int f = 0; f < frames; ++f) {
    dcc_enc_frame fr = solid_frame(w, h, 0);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        // cell picks one of 64 groups of four neighbouring colours, and one frame more moves it to
        // the next group: the first cell has the colours 0 to 3 in frame 0 and 4 to 7 in frame 1.
        // No cell can therefore repeat the frame before it, and (x + y) % 4 makes it show the four
        // colours of its group.
        uint32_t cell = static_cast<uint32_t>((y / 4) * (w / 4) + x / 4) * 7 + static_cast<uint32_t>(f);
        fr.pixels[static_cast<size_t>(y) * w + x] =
            static_cast<uint8_t>((cell * 4 + static_cast<uint32_t>((x + y) % 4)) % 256u);
      }
    list.push_back(fr);
  }
  return one_direction(list, 0);
}

TEST(DccEncoderFile, RefusesMoreEntriesThanThePixelBufferHolds) {
  // 300 x 300 pixels: 5625 cells per frame, all new in every frame.
  std::vector<uint8_t> bytes;
  std::string error;
  std::vector<dcc_enc_direction_stats> stats;
  // 15 frames need 84375 entries, just under the limit of 85000, and one frame more makes 90000,
  // so the limit is tried from both sides.
  ASSERT_TRUE(dcc_encode_with_stats(busy_animation(15, 300, 300), &bytes, &stats, &error)) << error;
  EXPECT_EQ(stats[0].nb_pixel_entries, 15 * 5625);
  EXPECT_LE(stats[0].nb_pixel_entries, DCC_MAX_PIXEL_ENTRIES);
  EXPECT_FALSE(dcc_encode(busy_animation(16, 300, 300), &bytes, &error));
  EXPECT_NE(error.find("90000 pixel-buffer entries needed, the decoder holds 85000"), std::string::npos) << error;
}

// Every palette index is used (the first row of cells), and all the other
// cells hold the four highest: as increments they would take 80 bits, as raw
// bytes 32, more than 2^20 - 1 bits of raw_pixel over 728 x 728 pixels.
dcc_enc_frame long_raw_stream_frame() {
  // A side of 728 pixels is 182 cells, which makes 33124 in the frame. At 32 bits each they take
  // 1059968 bits, and still 1057920 without the 64 cells that spell out the palette, against a
  // limit of 1048575.
  const int32_t side = 728;
  dcc_enc_frame fr = solid_frame(side, side, 0);
  // With the whole palette in use the four highest colours have the indices 252 to 255. A rising
  // list reaches 252 in 17 groups of at most 15 and needs 3 groups more, 20 groups of 4 bits.
  // Without the first row the direction would have four colours and short lists, and raw bytes
  // would lose their advantage.
  for (int32_t y = 0; y < side; ++y)
    for (int32_t x = 0; x < side; ++x)
      fr.pixels[static_cast<size_t>(y) * side + x] =
          static_cast<uint8_t>(y < 4 && x < 256 ? (x / 4) * 4 + (x + y) % 4 : 252 + (x + y) % 4);
  return fr;
}

TEST(DccEncoderFile, RefusesAStreamLongerThanItsTwentyBitSize) {
  dcc_enc_frame fr = long_raw_stream_frame();
  std::vector<uint8_t> bytes;
  std::string error;
  EXPECT_FALSE(dcc_encode(one_direction({fr}, 1), &bytes, &error));
  EXPECT_NE(error.find("the raw_pixel stream takes"), std::string::npos) << error;
  EXPECT_NE(error.find("holds at most 1048575"), std::string::npos) << error;
  // Without the raw_pixel stream the same frame fits.
  EXPECT_TRUE(dcc_encode(one_direction({fr}, 0), &bytes, &error)) << error;
}

TEST(DccEncoderCells, FirstVisitCodesTheCheapestFourColours) {
  // On a first visit every colour is new: two equal neighbours cannot be
  // read, so one colour other than 0 needs 1-bit codes, while colour 0 is a
  // fill that costs only the 4 bits that end the list.
  const uint8_t zeros[4] = {0, 0, 0, 0}, threes[4] = {3, 3, 3, 3}, two[4] = {5, 2, 2, 5};
  // A list that ends early leaves the remaining values at 0. Colour 3 gives 3, 0, 0, 0: the second
  // and third values are equal, so 1 bit a pixel is enough and the cell costs 12 bits. Colours 5
  // and 2 give 5, 2, 0, 0, with no equal neighbours among the first three, so each of the 4 pixels
  // takes 2 bits.
  struct {
    const uint8_t *pixels;
    bool encoding_streams;
    uint8_t val0, val1;
    int code_bits;
    uint64_t cost;
  } cases[] = {
      {zeros, false, 0, 0, 0, 4},
      {threes, false, 3, 0, 1, 4 + 4 + 4},      // group 3, end of list, 4 codes
      {two, false, 5, 2, 2, 4 + 4 + 4 + 8},     // groups 2, 3, end, 8 code bits
      {two, true, 5, 2, 2, 1 + 4 + 4 + 4 + 8},  // and the encoding_type bit
  };
  for (const auto &c : cases) {
    // prev is left unset, which makes this a first visit. The mask has to be 15 then, because
    // there is no earlier entry to keep a value from.
    dcc_enc_cell_input in;
    in.pixels = c.pixels;
    in.w = 2;
    in.h = 2;
    in.encoding_streams = c.encoding_streams;
    dcc_enc_cell_code code;
    int n = 0;
    ASSERT_TRUE(dcc_enc_choose_cell_code(in, &code, &n));
    EXPECT_EQ(code.mask, 15u);
    EXPECT_EQ(code.val[0], c.val0);
    EXPECT_EQ(code.val[1], c.val1);
    EXPECT_EQ(code.code_bits, c.code_bits);
    EXPECT_EQ(code.cost, c.cost);
  }
}

TEST(DccEncoderCells, LaterVisitKeepsColoursOfThePreviousEntry) {
  const uint8_t prev[4] = {7, 7, 2, 1};
  const uint8_t sevens[4] = {7, 7, 7, 7}, mixed[4] = {7, 2, 2, 7}, high[6] = {200, 100, 201, 200, 100, 201};
  dcc_enc_cell_input in;
  in.prev = prev;
  in.w = 2;
  in.h = 2;
  dcc_enc_cell_code code;
  // The same single colour: mask 0, no bits at all.
  in.pixels = sevens;
  ASSERT_TRUE(dcc_enc_choose_cell_code(in, &code, nullptr));
  EXPECT_EQ(code.mask, 0u);
  // The cost leaves out the pixel mask itself, which the writer counts apart, as 4 bits an entry
  // in pixel_mask_bits.
  EXPECT_EQ(code.cost, 0u);
  // Two colours: only val[1] changes, to the 2 of val[2]: one increment
  // group and a 1-bit cell.
  in.pixels = mixed;
  ASSERT_TRUE(dcc_enc_choose_cell_code(in, &code, nullptr));
  EXPECT_EQ(code.mask, 2u);
  EXPECT_EQ(code.code_bits, 1);
  EXPECT_EQ(code.val[1], 2);
  EXPECT_EQ(code.cost, 4u + 4u);
  // High colours without raw bytes: a rising list of increments; with the
  // encoding streams, raw bytes are shorter.
  in.pixels = high;
  // None of 100, 200 and 201 is in prev, so three values have to be written. Increments take 7
  // groups to reach 100, 7 more to 200 and 1 to 201, which is 60 bits; three raw bytes take 24.
  in.w = 3;
  in.h = 2;
  ASSERT_TRUE(dcc_enc_choose_cell_code(in, &code, nullptr));
  EXPECT_FALSE(code.raw);
  in.encoding_streams = true;
  ASSERT_TRUE(dcc_enc_choose_cell_code(in, &code, nullptr));
  EXPECT_TRUE(code.raw);
  EXPECT_EQ(code.code_bits, 2);
}

TEST(DccEncoderCells, UnchangedCellsAreCarriedOnlyWithTheEqualCellStream) {
  dcc_enc_frame a = solid_frame(8, 8, 0);
  for (size_t i = 0; i < a.pixels.size(); ++i) a.pixels[i] = static_cast<uint8_t>(i % 3 + 1);
  dcc_enc_frame b = a;
  b.pixels[0] = 9;  // one cell of four changes
  for (int flag = 0; flag < 4; ++flag) {
    dcc_enc_file file = one_direction({a, b, b}, flag);
    std::vector<uint8_t> bytes;
    std::vector<dcc_enc_direction_stats> stats;
    std::string error;
    ASSERT_TRUE(dcc_encode_with_stats(file, &bytes, &stats, &error)) << error;
    const dcc_enc_direction_stats &s = stats[0];
    bool equal = flag & 2;
    // The second frame repeats 3 of its 4 cells and the third frame all 4. With the stream 4 + 1
    // entries are left; without it each of the 3 * 4 cells takes one.
    EXPECT_EQ(s.nb_unchanged_cells, equal ? 3 + 4 : 0) << flag;
    EXPECT_EQ(s.nb_pixel_entries, equal ? 4 + 1 : 12) << flag;
    // One bit is written for each cell that already had an entry: 4 in the second frame and 4 in
    // the third. The first frame has no earlier entries, so its 4 cells carry no pixel mask
    // either, which is why 4 is subtracted in the next check.
    EXPECT_EQ(s.equal_cell_bits, equal ? 8u : 0u) << flag;
    EXPECT_EQ(s.pixel_mask_bits, 4u * static_cast<uint32_t>(s.nb_pixel_entries - 4)) << flag;
    expect_round_trip(file, "flag " + std::to_string(flag));
  }
}

TEST(DccEncoderFile, SmallestFlagPicksTheShortestOfTheFour) {
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    dcc_fixture_options o;
    o.max_directions = 1;
    dcc_enc_file file = dcc_fixture_random_animation(seed, o);
    uint32_t sizes[4];
    for (int flag = 0; flag < 4; ++flag) {
      // The animation may come with smallest_flag set, and compression_flag would then not decide.
      file.directions[0].smallest_flag = false;
      file.directions[0].compression_flag = static_cast<uint32_t>(flag);
      std::vector<uint8_t> bytes;
      std::vector<dcc_enc_direction_stats> stats;
      ASSERT_TRUE(dcc_encode_with_stats(file, &bytes, &stats, nullptr));
      sizes[flag] = stats[0].size;
    }
    file.directions[0].smallest_flag = true;
    std::vector<uint8_t> bytes;
    std::vector<dcc_enc_direction_stats> stats;
    ASSERT_TRUE(dcc_encode_with_stats(file, &bytes, &stats, nullptr));
    // min_element returns the first of equal sizes, so on a tie the writer has to choose the
    // lowest flag as well.
    int best = static_cast<int>(std::min_element(sizes, sizes + 4) - sizes);
    EXPECT_EQ(stats[0].size, sizes[best]) << "seed " << seed;
    EXPECT_EQ(stats[0].header.compression_flag, static_cast<uint32_t>(best)) << "seed " << seed;
    EXPECT_EQ(bytes[stats[0].offset + 4] & 3, best) << "seed " << seed;
  }
  // A frame whose raw_pixel stream would be too long still fits without it.
  dcc_enc_frame fr = long_raw_stream_frame();
  std::vector<uint8_t> bytes;
  std::vector<dcc_enc_direction_stats> stats;
  std::string error;
  // Flags 1 and 3 both need the raw_pixel stream that is too long here. The writer has to drop
  // these two candidates and go on with 0 and 2, instead of passing their refusal on.
  ASSERT_TRUE(dcc_encode_with_stats(one_direction({fr}, smallest), &bytes, &stats, &error)) << error;
  EXPECT_EQ(stats[0].header.compression_flag & 1, 0u);
}

TEST(DccEncoderCells, CellsMovedInsideTheirBufferCellAreCarriedOver) {
  // A 2 x 2 frame stepping one pixel right and down stays inside one buffer
  // cell with the same size, so its pixels are carried to the new place.
  dcc_enc_frame a = solid_frame(2, 2, 0);
  a.pixels = {1, 2, 3, 1};
  // bottom_up 1 makes yoffset the top row: a has the rows 0 and 1, b the rows 1 and 2, and big the
  // rows 0 to 3. The direction box is then 4 x 4 pixels, a single buffer cell.
  a.bottom_up = 1;
  dcc_enc_frame b = a, big = solid_frame(4, 4, 0);
  b.xoffset = 1;
  b.yoffset = 1;
  big.bottom_up = 1;
  // The order matters. b has the size of a and takes over its pixels; big has another size and is
  // cleared without an entry; after that nothing of a is left to carry, so the last frame needs an
  // entry again.
  dcc_enc_file file = one_direction({a, b, big, a});
  std::vector<uint8_t> bytes;
  std::vector<dcc_enc_direction_stats> stats;
  std::string error;
  ASSERT_TRUE(dcc_encode_with_stats(file, &bytes, &stats, &error)) << error;
  EXPECT_EQ(stats[0].nb_moved_cells, 1);
  EXPECT_EQ(stats[0].nb_cleared_cells, 1);  // the 4 x 4 frame of colour 0
  EXPECT_EQ(stats[0].nb_pixel_entries, 2);  // the first frame, and the last one again
  expect_round_trip(file, "moving");
}

TEST(DccEncoderRoundTrip, SeededAnimationsReadBackAsTheyWereDrawn) {
  dcc_enc_direction_stats total;
  int flags_seen = 0;
  for (uint32_t seed = 1; seed <= 400; ++seed) {
    dcc_fixture_options o;
    o.empty_frames = seed % 10 == 0;
    dcc_enc_file file = dcc_fixture_random_animation(seed, o);
    expect_round_trip(file, "seed " + std::to_string(seed));
    // A fatal failure in the helper ends the helper alone. Without this return the loop would go
    // on through the remaining seeds.
    if (HasFatalFailure()) return;
    std::vector<uint8_t> bytes;
    std::vector<dcc_enc_direction_stats> stats;
    ASSERT_TRUE(dcc_encode_with_stats(file, &bytes, &stats, nullptr));
    dcc_fixture_file read;
    ASSERT_TRUE(dcc_fixture_read(bytes, &read, nullptr));
    for (size_t d = 0; d < stats.size(); ++d) {
      const dcc_enc_direction_stats &s = stats[d];
      const dcc_fixture_direction &r = read.dirs[d];
      const dcc_enc_direction &in = file.directions[d];
      // One bit for each flag met, from 1 << 0 to 1 << 3, so the 15 expected at the end means that
      // the four flags all occurred.
      flags_seen |= 1 << s.header.compression_flag;
      if (!in.smallest_flag) {
        EXPECT_EQ(s.header.compression_flag, in.compression_flag) << "seed " << seed;
      }
      // The writer's own counts are held against what the reader met on its way through the bits.
      // Stream 0 is the equal-cell stream, stream 3 the raw_pixel stream.
      EXPECT_EQ(r.nb_entries, s.nb_pixel_entries) << "seed " << seed;
      EXPECT_EQ(r.stream_sizes[0], s.equal_cell_bits) << "seed " << seed;
      EXPECT_EQ(r.stream_sizes[3], s.raw_pixel_bits) << "seed " << seed;
      EXPECT_EQ(r.compression_flag, s.header.compression_flag) << "seed " << seed;
      for (size_t f = 0; f < in.frames.size(); ++f) {
        const dcc_fixture_frame_header &h = r.frames[f];
        const dcc_enc_frame &fr = in.frames[f];
        // Equal images do not prove equal headers: variable0, coded_bytes and the optional bytes
        // could be lost without a changed pixel, so they are compared here.
        EXPECT_TRUE(h.xoffset == fr.xoffset && h.yoffset == fr.yoffset && h.bottom_up == fr.bottom_up &&
                    h.variable0 == fr.variable0 && h.coded_bytes == fr.coded_bytes &&
                    h.width == fr.width && h.height == fr.height && h.optional_data == fr.optional)
            << "seed " << seed << " frame header " << f;
      }
      total.nb_unchanged_cells += s.nb_unchanged_cells;
      total.nb_moved_cells += s.nb_moved_cells;
      total.nb_cleared_cells += s.nb_cleared_cells;
      total.nb_fill_entries += s.nb_fill_entries;
      total.nb_one_bit_entries += s.nb_one_bit_entries;
      total.nb_two_bit_entries += s.nb_two_bit_entries;
      total.nb_raw_entries += s.nb_raw_entries;
      total.nb_increment_entries += s.nb_increment_entries;
      total.nb_partial_masks += s.nb_partial_masks;
      total.nb_ended_lists += s.nb_ended_lists;
    }
  }
  // The seeds reach every way of coding a cell.
  EXPECT_EQ(flags_seen, 15);
  // A total of 0 would mean that the seeds no longer produce that kind of cell, and the round
  // trips above would pass without having tried it.
  EXPECT_GT(total.nb_unchanged_cells, 0);
  EXPECT_GT(total.nb_moved_cells, 0);
  EXPECT_GT(total.nb_cleared_cells, 0);
  EXPECT_GT(total.nb_fill_entries, 0);
  EXPECT_GT(total.nb_one_bit_entries, 0);
  EXPECT_GT(total.nb_two_bit_entries, 0);
  EXPECT_GT(total.nb_raw_entries, 0);
  EXPECT_GT(total.nb_increment_entries, 0);
  EXPECT_GT(total.nb_partial_masks, 0);
  EXPECT_GT(total.nb_ended_lists, 0);
}

}  // namespace
