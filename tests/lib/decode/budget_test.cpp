// The memory budget of decoding at its edge. The real cap, 2047 MiB, is out of
// a test's reach; a record's cap is set low instead, so that files of a few
// bytes meet it. What a direction needs is taken from the refusal itself, so
// that the checks are of the edge (at the cap decoded, a byte below refused)
// and of the directions counted together, not of the byte formula.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "dcc_encoder.h"
#include "dcc_decode.h"
#include "dcc_limits.h"
#include "test_support.h"

namespace {

// `nb_dirs` directions of one 4 x 4 frame each, all of the same size.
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

// The refusal of direction d under `cap`, whose need is then read from it.
std::string refusal(int d, int64_t *need, int64_t cap) {
  const std::string start = "dcc_fill_pixel_buffer() : direction " + std::to_string(d) + " needs ";
  const std::string end = " bytes or more for its bitmaps and cell grids with the directions decoded before it, "
                          "more than the " + std::to_string(cap) + " bytes that decoding may hold\n";
  const std::string text = dcc_error;
  if (text.compare(0, start.size(), start) != 0 || text.size() < start.size() + end.size() ||
      text.compare(text.size() - end.size(), end.size(), end) != 0)
    return "not the refusal of direction " + std::to_string(d) + ": " + text;
  *need = std::atoll(text.c_str() + start.size());
  return "";
}

// Decodes `bytes` under `cap`; the number of directions decoded.
int decoded_under(const std::vector<uint8_t> &bytes, int64_t cap, int *result) {
  test::record_ptr rec(bytes);
  rec->memory_cap = cap;
  *result = dcc_decode_directions(rec.get(), 0xFFFFFFFFu);
  int decoded = 0;
  while (decoded < rec->directions && rec->direction[decoded].bmp) ++decoded;
  for (int d = decoded; d < rec->directions; ++d) EXPECT_EQ(rec->direction[d].bmp, nullptr) << "direction " << d;
  return decoded;
}

TEST(DecodeBudget, DecodesAtTheCapAndRefusesAByteBelow) {
  int result = 0;
  int64_t one = 0, two = 0;
  const std::vector<uint8_t> file = small_directions(2);

  // Under a cap of 0 the first direction is refused, saying what it needs.
  EXPECT_EQ(decoded_under(file, 0, &result), 0);
  EXPECT_EQ(result, 1);
  ASSERT_EQ(refusal(0, &one, 0), "");
  ASSERT_GT(one, 0);

  // Under its need it is decoded; the second, which needs more with the
  // first counted, is refused. Less than twice as much: the arena's blocks of
  // both directions share its first page.
  EXPECT_EQ(decoded_under(file, one, &result), 1);
  ASSERT_EQ(refusal(1, &two, one), "");
  EXPECT_GT(two, one);
  EXPECT_LT(two, 2 * one);

  const struct {
    const char *name;
    int64_t cap;
    int decoded;
  } cases[] = {
      {"the first direction a byte above the cap", one - 1, 0},
      {"the second direction at the cap", two, 2},
      {"the second direction a byte above", two - 1, 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decoded_under(file, c.cap, &result), c.decoded);
    EXPECT_EQ(result, c.decoded == 2 ? 0 : 1) << dcc_error;
    int64_t need = 0;
    if (c.decoded < 2) {
      EXPECT_EQ(refusal(c.decoded, &need, c.cap), "");
    }
  }
}

// A record takes the default cap of the moment it is made; a value out of
// range is taken to the nearer end.
TEST(DecodeBudget, NewRecordsTakeTheDefaultCap) {
  struct default_restored {
    ~default_restored() { dcc_set_default_memory_cap(DCC_MEMORY_CAP); }
  } restore;
  const std::vector<uint8_t> file = small_directions(1);
  EXPECT_EQ(test::record_ptr(file)->memory_cap, DCC_MEMORY_CAP);

  test::record_ptr before(file);
  dcc_set_default_memory_cap(1000);
  EXPECT_EQ(test::record_ptr(file)->memory_cap, 1000);
  EXPECT_EQ(before->memory_cap, DCC_MEMORY_CAP);
  dcc_set_default_memory_cap(-5);
  EXPECT_EQ(dcc_default_memory_cap(), 0);
  dcc_set_default_memory_cap(int64_t{1} << 40);
  EXPECT_EQ(dcc_default_memory_cap(), DCC_MEMORY_CAP_LIMIT);

  // A cap of 0 refuses the first direction.
  dcc_set_default_memory_cap(0);
  test::record_ptr capped(file);
  EXPECT_EQ(dcc_decode_directions(capped.get(), 0xFFFFFFFFu), 1);
  int64_t need = 0;
  EXPECT_EQ(refusal(0, &need, 0), "");
}

}  // namespace
