// The memory budget of decoding at its edge, in a build of the decoder stages
// whose cap the test sets (the real cap, 2047 MiB, is out of a test's reach).
//
// A direction of one 4 x 4 frame asks for three bitmaps of 4 x 4 pixels (the
// direction bitmap, the temporary frame and the kept copy), each a header of
// 128 bytes, 5 line pointers of 8 bytes and 16 pixels: 3 x 184 = 552 bytes;
// one buffer cell with its entry index, 32 + 4 bytes; one frame cell, 32
// bytes. 620 bytes in all, and every decoded direction adds its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dcc_encoder.h"
#include "dcc_file_header.h"
#include "dcc_limits.h"
#include "test_support.h"

int64_t dcc_max_decode_bytes = 0;

namespace {

constexpr int64_t one_direction_bytes = 3 * (128 + 8 * 5 + 16) + (32 + 4) + 32;

std::vector<uint8_t> small_directions(int nb_dirs) {
  dcc_enc_file file;
  for (int d = 0; d < nb_dirs; ++d) {
    dcc_enc_direction dir;
    dcc_enc_frame f;
    f.width = f.height = 4;
    f.yoffset = 3;
    f.pixels.assign(16, static_cast<uint8_t>(d + 1));
    dir.frames = {f};
    file.directions.push_back(dir);
  }
  std::vector<uint8_t> bytes;
  std::string error;
  EXPECT_TRUE(dcc_encode(file, &bytes, &error)) << error;
  return bytes;
}

struct budget_case {
  const char *name;
  int nb_dirs;
  int64_t cap;
  int decoded;  // directions decoded before the cap refuses one
};

TEST(DecodeBudget, RefusesTheFirstDirectionPastTheCap) {
  const budget_case cases[] = {
      {"one direction at the cap", 1, one_direction_bytes, 1},
      {"one direction a byte above the cap", 1, one_direction_bytes - 1, 0},
      {"two directions at the cap", 2, 2 * one_direction_bytes, 2},
      {"the second direction a byte above", 2, 2 * one_direction_bytes - 1, 1},
  };
  for (const budget_case &c : cases) {
    SCOPED_TRACE(c.name);
    dcc_max_decode_bytes = c.cap;
    test::record_ptr rec(small_directions(c.nb_dirs));
    const int result = dcc_decode_directions(rec.get(), 0xFFFFFFFFu);
    EXPECT_EQ(result, c.decoded == c.nb_dirs ? 0 : 1) << dcc_error;
    for (int d = 0; d < c.nb_dirs; ++d)
      EXPECT_EQ(rec->direction[d].bmp != nullptr, d < c.decoded) << "direction " << d;
    if (c.decoded < c.nb_dirs) {
      EXPECT_EQ(std::string(dcc_error),
                "dcc_fill_pixel_buffer() : direction " + std::to_string(c.decoded) + " needs " +
                    std::to_string((c.decoded + 1) * one_direction_bytes) +
                    " bytes or more for its bitmaps and cell grids with the directions decoded before it, more than "
                    "the " + std::to_string(c.cap) + " bytes that decoding may hold\n");
    }
  }
}

}  // namespace
