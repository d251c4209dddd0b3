// The packed sheet's pages: a direction that fits a page but not what is
// left of the current one starts the next page; one larger than a page runs
// on over pages; no page grows past the limit on either side; a sheet that
// is not paged grows as high as it must; a trailing direction without frames
// adds nothing below the last row.
#include <gtest/gtest.h>

#include <vector>

#include "sheet_layout.h"

namespace {

// `frames` present frames of w x h, untrimmed.
std::vector<frame_trim> direction(int frames, int32_t w, int32_t h) {
  frame_trim t;
  t.present = true, t.width = t.frame_width = w, t.height = t.frame_height = h;
  return std::vector<frame_trim>(static_cast<size_t>(frames), t);
}

std::vector<int32_t> pages_of(const packed_sheet &sheet, size_t d) {
  std::vector<int32_t> pages;
  for (const sheet_cell &c : sheet.cells[d]) pages.push_back(c.page);
  return pages;
}

sheet_spacing limit(int32_t max_size, bool paged = true) {
  sheet_spacing s;
  s.max_size = max_size, s.paged = paged;
  return s;
}

TEST(SheetPages, ADirectionThatFitsAPageStartsOneRatherThanSplit) {
  // 10 x 10 cells, padding 1: 3 a row and 3 rows (34 pixels) a page of 34.
  const packed_sheet sheet = pack_sheet({direction(6, 10, 10), direction(6, 10, 10)}, limit(34));
  ASSERT_EQ(sheet.pages.size(), 2u);
  EXPECT_EQ(pages_of(sheet, 0), std::vector<int32_t>(6, 0));
  EXPECT_EQ(pages_of(sheet, 1), std::vector<int32_t>(6, 1));
  EXPECT_EQ(sheet.cells[1][0].x, 1);
  EXPECT_EQ(sheet.cells[1][0].y, 1);
  for (const sheet_page &p : sheet.pages) {
    EXPECT_EQ(p.width, 34);
    EXPECT_EQ(p.height, 23);  // two rows
  }
}

TEST(SheetPages, ADirectionLargerThanAPageRunsOnOverPages) {
  const packed_sheet sheet = pack_sheet({direction(2, 10, 10), direction(20, 10, 10)}, limit(34));
  // Direction 1 (20 cells, 9 a page) cannot fit one page: it goes on after
  // direction 0's row and fills pages in order.
  ASSERT_EQ(sheet.pages.size(), 3u);
  EXPECT_EQ(pages_of(sheet, 0), std::vector<int32_t>(2, 0));
  const std::vector<int32_t> expected = {0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2};
  EXPECT_EQ(pages_of(sheet, 1), expected);
  for (const sheet_page &p : sheet.pages) {
    EXPECT_LE(p.width, 34);
    EXPECT_LE(p.height, 34);
  }
  EXPECT_EQ(sheet.pages[2].height, 23);
  EXPECT_EQ(sheet.cells[1][15].y, 1);
}

TEST(SheetPages, AnUnpagedSheetGrowsAsHighAsItMust) {
  const packed_sheet sheet = pack_sheet({direction(2, 10, 10), direction(20, 10, 10)}, limit(34, false));
  ASSERT_EQ(sheet.pages.size(), 1u);
  EXPECT_EQ(sheet.pages[0].width, 34);
  EXPECT_EQ(sheet.pages[0].height, 1 + 8 * 11);  // one row, then seven
  EXPECT_EQ(pages_of(sheet, 1), std::vector<int32_t>(20, 0));
}

TEST(SheetPages, ATrailingDirectionWithoutFramesAddsNoPadding) {
  const packed_sheet with = pack_sheet({direction(2, 10, 10), {}}, limit(4096));
  const packed_sheet without = pack_sheet({direction(2, 10, 10)}, limit(4096));
  ASSERT_EQ(with.pages.size(), 1u);
  EXPECT_EQ(with.pages[0].height, 12);
  EXPECT_EQ(with.pages[0].height, without.pages[0].height);
  EXPECT_EQ(with.cells.size(), 2u);
}

TEST(SheetPages, NoFramesNoPagesAndAFrameLargerThanAPageIsNamed) {
  EXPECT_TRUE(pack_sheet({{}, {}}, limit(64)).empty());
  const packed_sheet sheet = pack_sheet({direction(2, 10, 10), direction(3, 10, 63)}, limit(64));
  EXPECT_TRUE(sheet.empty());
  EXPECT_EQ(sheet.oversized_direction, 1);
  EXPECT_EQ(sheet.oversized_frame, 0);
}

}  // namespace
