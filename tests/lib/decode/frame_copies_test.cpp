// The kept frame copies of a direction: rows of one bitmap, each a bitmap of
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

// Every copy of the direction's block is a sub-bitmap of its own rows: what
// is drawn into one stays out of the others. A copy asked for once all are
// taken, or of another size, or of no pixels, is a bitmap of its own; the
// release destroys all of them.
TEST(FrameCopies, EachFrameHasRowsOfItsOwn) {
  test::record_ptr rec({});
  rec->directions = 2;
  rec->frames_per_dir = 3;
  for (int f = 0; f < 3; ++f) {
    BITMAP *copy = dcc_new_frame_copy(rec.get(), 1, 5, 4);
    ASSERT_NE(copy, nullptr) << "frame " << f;
    EXPECT_EQ(copy->w, 5);
    EXPECT_EQ(copy->h, 4);
    EXPECT_TRUE(is_sub_bitmap(copy));
    clear_to_color(copy, 10 + f);
    rec->frame[1][f].bmp = copy;
  }
  ASSERT_NE(rec->direction[1].frame_copies, nullptr);
  EXPECT_EQ(rec->direction[1].frame_copies->h, 12);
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
    EXPECT_EQ(own->w, c.w);
    EXPECT_EQ(own->h, c.h);
    destroy_bitmap(own);
  }
  // The other direction has a block of its own, made when its first copy is.
  EXPECT_EQ(rec->direction[0].frame_copies, nullptr);
  rec->frame[0][0].bmp = dcc_new_frame_copy(rec.get(), 0, 2, 2);
  ASSERT_NE(rec->frame[0][0].bmp, nullptr);
  EXPECT_NE(rec->direction[0].frame_copies, nullptr);
  EXPECT_NE(rec->direction[0].frame_copies, rec->direction[1].frame_copies);
}

}  // namespace
