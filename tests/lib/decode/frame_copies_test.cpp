// The kept frame copies of a direction: parts of one block, each a bitmap of
// its own to the frame, and bitmaps apart where the block has no room.
#define ALLEGRO_NO_MAGIC_MAIN
#include <allegro.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dcc_record.h"
#include "dcc_allocation.h"
#include "test_support.h"

namespace {

bool inside_arena(const dcc_file_rec *rec, const BITMAP *bmp) {
  const dcc_arena &a = rec->arena;
  return a.base && bmp->h > 0 && bmp->line[0] >= a.base && bmp->line[0] < a.base + a.reserved;
}

// Every copy of the direction's block has rows of its own: what is drawn
// into one stays out of the others. From the heap (no arena reserved) the
// block is one bitmap and each copy a sub-bitmap of it; in the record's
// arena each copy is a bitmap over the arena's pixels. A copy asked for once
// all are taken, or of another size, or of no pixels, is a bitmap of its
// own; the release destroys all of them.
class FrameCopies : public ::testing::TestWithParam<bool> {};

TEST_P(FrameCopies, EachFrameHasRowsOfItsOwn) {
  const bool arena = GetParam();
  test::record_ptr rec({});
  rec->directions = 2;
  rec->frames_per_dir = 3;
  if (arena) {
    dcc_arena_reserve(rec.get());
#if defined(__SANITIZE_ADDRESS__) || !defined(__linux__)
    GTEST_SKIP() << "no arena in this build";
#endif
    ASSERT_NE(rec->arena.base, nullptr);
  }
  for (int f = 0; f < 3; ++f) {
    BITMAP *copy = dcc_new_frame_copy(rec.get(), 1, 5, 4);
    ASSERT_NE(copy, nullptr) << "frame " << f;
    EXPECT_EQ(copy->w, 5);
    EXPECT_EQ(copy->h, 4);
    EXPECT_EQ(is_sub_bitmap(copy), !arena);
    EXPECT_EQ(inside_arena(rec.get(), copy), arena);
    clear_to_color(copy, 10 + f);
    rec->frame[1][f].bmp = copy;
  }
  if (arena) {
    EXPECT_EQ(rec->direction[1].frame_copies, nullptr);
    EXPECT_NE(rec->direction[1].frame_copy_pixels, nullptr);
  } else {
    ASSERT_NE(rec->direction[1].frame_copies, nullptr);
    EXPECT_EQ(rec->direction[1].frame_copies->h, 12);
  }
  for (int f = 0; f < 3; ++f)
    EXPECT_EQ(test::bitmap_rows(rec->frame[1][f].bmp), std::vector<std::string>(4, std::string(5, "abc"[f])))
        << "frame " << f;

  struct own_case {
    int w, h;
  };
  for (const own_case &c : {own_case{5, 4}, own_case{3, 3}, own_case{0, 4}, own_case{5, 0}}) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
    BITMAP *own = dcc_new_frame_copy(rec.get(), 1, c.w, c.h);
    ASSERT_NE(own, nullptr);
    EXPECT_FALSE(is_sub_bitmap(own));
    EXPECT_FALSE(inside_arena(rec.get(), own));
    EXPECT_EQ(own->w, c.w);
    EXPECT_EQ(own->h, c.h);
    destroy_bitmap(own);
  }
  // The other direction has a block of its own, made when its first copy is.
  EXPECT_EQ(rec->direction[0].frame_copies, nullptr);
  EXPECT_EQ(rec->direction[0].frame_copy_pixels, nullptr);
  rec->frame[0][0].bmp = dcc_new_frame_copy(rec.get(), 0, 2, 2);
  ASSERT_NE(rec->frame[0][0].bmp, nullptr);
  EXPECT_EQ(inside_arena(rec.get(), rec->frame[0][0].bmp), arena);
  clear_to_color(rec->frame[0][0].bmp, 13);
  for (int f = 0; f < 3; ++f)
    EXPECT_EQ(test::bitmap_rows(rec->frame[1][f].bmp), std::vector<std::string>(4, std::string(5, "abc"[f])))
        << "frame " << f << " after the other direction's copy";
  if (!arena) {
    EXPECT_NE(rec->direction[0].frame_copies, nullptr);
    EXPECT_NE(rec->direction[0].frame_copies, rec->direction[1].frame_copies);
  }
}

INSTANTIATE_TEST_SUITE_P(Blocks, FrameCopies, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "arena" : "heap"; });

}  // namespace
