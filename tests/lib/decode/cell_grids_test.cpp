// Cell grids: how the direction box and the frame boxes are cut on the grid
// lines every 4 pixels, where each frame cell's drawing surface lies, and the
// frames whose box no drawing surface can hold.
#define ALLEGRO_NO_MAGIC_MAIN
#include <allegro.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "dcc_cell_grids.h"
#include "dcc_decode.h"
#include "test_support.h"

namespace {

// One span cut into pieces: a frame side `size` pixels long starting `offset`
// pixels from the direction box's edge.
struct frame_span_case {
  int32_t offset, size;
  std::vector<int32_t> sizes;   // the pieces, in order
  std::vector<int32_t> starts;  // where each piece starts, from the direction box's edge
};

// A last piece of 1 pixel joins the piece before it; every other piece ends
// on a grid line.
const frame_span_case frame_span_cases[] = {
    {0, 4, {4}, {0}},
    {0, 5, {5}, {0}},
    {0, 6, {4, 2}, {0, 4}},
    {0, 9, {4, 5}, {0, 4}},
    {0, 10, {4, 4, 2}, {0, 4, 8}},
    {1, 4, {4}, {1}},
    {1, 8, {3, 5}, {1, 4}},
    {3, 2, {2}, {3}},
    {3, 6, {1, 5}, {3, 4}},
    {5, 12, {3, 4, 5}, {5, 8, 12}},
    {7, 9, {1, 4, 4}, {7, 8, 12}},
    {2, 0, {0}, {2}},
};

// The span is cut along the frame's columns or along its rows.
// The case as test output names it (the name, not its bytes).
void PrintTo(const frame_span_case &c, std::ostream *os) { *os << "offset " << c.offset << ", size " << c.size; }

class FrameGrid : public ::testing::TestWithParam<std::tuple<frame_span_case, bool>> {};

TEST_P(FrameGrid, CutsTheSpanOnTheGridLines) {
  const frame_span_case &c = std::get<0>(GetParam());
  const bool rows = std::get<1>(GetParam());
  const int32_t n = static_cast<int32_t>(c.sizes.size());

  test::record_ptr rec({});
  rec->directions = 1;
  rec->frames_per_dir = 1;
  // The direction box starts away from the origin: cells are placed relative
  // to its corner. Across the span, the frame is 4 pixels at the box's edge.
  const int32_t span = c.offset + c.size + 3, across = 4;
  dcc_direction_rec &dir = rec->direction[0];
  const int32_t box_w = rows ? across : span, box_h = rows ? span : across;
  dir.box = {-10, 20, -10 + box_w - 1, 20 + box_h - 1, box_w, box_h};
  dcc_frame_rec &frame = rec->frame[0][0];
  const int32_t fx = rows ? 0 : c.offset, fy = rows ? c.offset : 0;
  const int32_t fw = rows ? across : c.size, fh = rows ? c.size : across;
  frame.box = {-10 + fx, 20 + fy, -10 + fx + fw - 1, 20 + fy + fh - 1, fw, fh};
  dir.bmp = create_bitmap(box_w, box_h);
  ASSERT_NE(dir.bmp, nullptr);

  ASSERT_EQ(dcc_prepare_frame_cells(rec.get(), 0, 0), 0) << dcc_error;
  EXPECT_EQ(frame.nb_cells_w, rows ? 1 : n);
  EXPECT_EQ(frame.nb_cells_h, rows ? n : 1);
  ASSERT_NE(frame.cell, nullptr);
  for (int32_t j = 0; j < n; ++j) {
    SCOPED_TRACE("piece " + std::to_string(j));
    const dcc_cell_rec &cell = frame.cell[j];
    EXPECT_EQ(rows ? cell.y0 : cell.x0, c.starts[static_cast<size_t>(j)]);
    EXPECT_EQ(rows ? cell.x0 : cell.y0, 0);
    EXPECT_EQ(rows ? cell.h : cell.w, c.sizes[static_cast<size_t>(j)]);
    EXPECT_EQ(rows ? cell.w : cell.h, across);
    EXPECT_EQ(cell.last_w, 0);
    EXPECT_EQ(cell.last_h, 0);
    EXPECT_EQ(cell.last_x0, 0);
    EXPECT_EQ(cell.last_y0, 0);
    // The cell lies over the buffer cell of its top-left pixel, whether that
    // is found from its grid position or from its place.
    EXPECT_EQ((rows ? cell.y0 : cell.x0) / 4, c.offset / 4 + j);
    // It is drawn into the direction bitmap at its place, which holds the
    // whole cell.
    EXPECT_LE(cell.x0 + cell.w, box_w);
    EXPECT_LE(cell.y0 + cell.h, box_h);
  }
}

INSTANTIATE_TEST_SUITE_P(Spans, FrameGrid, ::testing::Combine(::testing::ValuesIn(frame_span_cases), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<FrameGrid::ParamType> &info) {
                           const frame_span_case &c = std::get<0>(info.param);
                           return std::string(std::get<1>(info.param) ? "rows" : "columns") + "_offset" +
                                  std::to_string(c.offset) + "_size" + std::to_string(c.size);
                         });

// The buffer grid never joins pieces: a last piece of 1 pixel stays its own.
struct buffer_side_case {
  int32_t size;
  std::vector<int32_t> sizes;
};
const buffer_side_case buffer_side_cases[] = {
    {0, {0}}, {1, {1}}, {3, {3}}, {4, {4}}, {5, {4, 1}}, {8, {4, 4}}, {9, {4, 4, 1}},
};

// The case as test output names it (the name, not its bytes).
void PrintTo(const buffer_side_case &c, std::ostream *os) { *os << "size " << c.size; }

class BufferGrid : public ::testing::TestWithParam<std::tuple<buffer_side_case, bool>> {};

TEST_P(BufferGrid, CutsTheDirectionBoxIntoTiles) {
  const buffer_side_case &c = std::get<0>(GetParam());
  const bool rows = std::get<1>(GetParam());
  // The other side is 6 pixels: tiles 4 and 2.
  const std::vector<int32_t> other = {4, 2};
  const int32_t w = rows ? 6 : c.size, h = rows ? c.size : 6;

  test::record_ptr rec({});
  rec->directions = 1;
  dcc_direction_rec &dir = rec->direction[0];
  dir.box = {-3, -3, -3 + w - 1, -3 + h - 1, w, h};
  ASSERT_EQ(dcc_prepare_buffer_cells(rec.get(), 0), 0) << dcc_error;

  const std::vector<int32_t> &widths = rows ? other : c.sizes;
  const std::vector<int32_t> &heights = rows ? c.sizes : other;
  ASSERT_EQ(dir.nb_cells_w, static_cast<int32_t>(widths.size()));
  ASSERT_EQ(dir.nb_cells_h, static_cast<int32_t>(heights.size()));
  ASSERT_NE(dir.buffer_ptr, nullptr);
  for (size_t r = 0; r < heights.size(); ++r)
    for (size_t col = 0; col < widths.size(); ++col) {
      const dcc_cell_rec &cell = dir.buffer_ptr[r * widths.size() + col];
      SCOPED_TRACE("cell " + std::to_string(col) + ", " + std::to_string(r));
      EXPECT_EQ(cell.w, widths[col]);
      EXPECT_EQ(cell.h, heights[r]);
      // A buffer cell's place is implied by its index.
      EXPECT_EQ(cell.x0, 0);
      EXPECT_EQ(cell.y0, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Sides, BufferGrid, ::testing::Combine(::testing::ValuesIn(buffer_side_cases), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<BufferGrid::ParamType> &info) {
                           return std::string(std::get<1>(info.param) ? "rows" : "columns") + "_size" +
                                  std::to_string(std::get<0>(info.param).size);
                         });

// A frame whose box does not lie inside the direction box (a negative side,
// or bounds that wrap around 32 bits) has no drawing surface: the direction
// is refused when that frame's grid would be built, after the frames before
// it were decoded as usual. The boxes keep the values the header gives them.
struct outside_case {
  const char *name;
  test::frame_header frame;  // frame 1; frame 0 is the 4 x 4 box at (0, 0)
  dcc_box_rec box;           // frame 1's box as computed
  const char *error;
};

const outside_case outside_cases[] = {
    {"negative_width", test::frame_at(0xFFFFFFFFu, 4, 2, 3, 0), {2, 0, 0, 3, -1, 4},
     "dcc_prepare_frame_cells() :\nframe box of -1 * 4 pixels at (2, 0) is not inside the direction box of "
     "4 * 4 pixels\ndirection 0, frame 1\n"},
    {"negative_height", test::frame_at(4, 0xFFFFFFFFu, 0, 3, 0), {0, 5, 3, 3, 4, -1},
     "dcc_prepare_frame_cells() :\nframe box of 4 * -1 pixels at (0, 5) is not inside the direction box of "
     "4 * 4 pixels\ndirection 0, frame 1\n"},
    {"wrapping_columns", test::frame_at(2, 4, INT32_MAX, 3, 0), {INT32_MAX, 0, INT32_MIN, 3, 2, 4},
     "dcc_prepare_frame_cells() :\nframe box of 2 * 4 pixels at (2147483647, 0) is not inside the direction box "
     "of 4 * 4 pixels\ndirection 0, frame 1\n"},
    {"wrapping_rows_top_down", test::frame_at(4, 4, 0, INT32_MAX, 1), {0, INT32_MAX, 3, INT32_MIN + 2, 4, 4},
     "dcc_prepare_frame_cells() :\nframe box of 4 * 4 pixels at (0, 2147483647) is not inside the direction box "
     "of 4 * 4 pixels\ndirection 0, frame 1\n"},
};

// The case as test output names it (the name, not its bytes).
void PrintTo(const outside_case &c, std::ostream *os) { *os << c.name; }

class FrameOutsideDirection : public ::testing::TestWithParam<outside_case> {};

TEST_P(FrameOutsideDirection, IsRefusedWhenItsGridIsBuilt) {
  const outside_case &c = GetParam();
  test::direction d;
  d.codes[1] = d.codes[2] = d.codes[3] = d.codes[4] = 15;  // 32-bit sizes and offsets
  d.frames = {test::frame_header{}, c.frame};
  d.pixel_codes.put(0, 4);  // frame 0's only cell: no value
  test::file_header h;
  h.frames_per_dir = 2;
  test::record_ptr rec(test::dcc_file(h, {d}));

  EXPECT_EQ(dcc_decode_directions(rec.get(), 1), 1);
  EXPECT_EQ(std::string(dcc_error), c.error);

  const dcc_box_rec &box = rec->frame[0][1].box;
  EXPECT_EQ(box.xmin, c.box.xmin);
  EXPECT_EQ(box.ymin, c.box.ymin);
  EXPECT_EQ(box.xmax, c.box.xmax);
  EXPECT_EQ(box.ymax, c.box.ymax);
  EXPECT_EQ(box.width, c.box.width);
  EXPECT_EQ(box.height, c.box.height);
  const dcc_box_rec &dbox = rec->direction[0].box;
  EXPECT_EQ(dbox.xmin, 0);
  EXPECT_EQ(dbox.ymin, 0);
  EXPECT_EQ(dbox.width, 4);
  EXPECT_EQ(dbox.height, 4);

  // Frame 0 has its grid; frame 1 none.
  EXPECT_NE(rec->frame[0][0].cell, nullptr);
  EXPECT_EQ(rec->frame[0][0].nb_cells_w, 1);
  EXPECT_EQ(rec->frame[0][0].nb_cells_h, 1);
  EXPECT_EQ(rec->frame[0][1].cell, nullptr);
  EXPECT_EQ(rec->frame[0][1].nb_cells_w, 0);
  EXPECT_EQ(rec->frame[0][1].nb_cells_h, 0);
  EXPECT_EQ(rec->direction[0].pixel_code_and_displacment.cur_bit_num, 4u);
}

INSTANTIATE_TEST_SUITE_P(Boxes, FrameOutsideDirection, ::testing::ValuesIn(outside_cases),
                         [](const ::testing::TestParamInfo<outside_case> &info) { return info.param.name; });

// Frames of the same box (place and size) have one grid between them, in
// whatever order the grids are built; a frame of the same size elsewhere has
// its own. The direction's block holds one grid per box.
TEST(FrameGrids, FramesOfOneBoxShareTheirGrid) {
  // Direction box 12 x 8 at (0, 0); frames 0 and 2 are 8 x 8 at (0, 0) (2 x 2
  // cells), frame 1 is 8 x 4 at (4, 0), frame 3 is 8 x 4 at (0, 4) (2 x 1 each).
  const dcc_box_rec boxes[] = {{0, 0, 7, 7, 8, 8}, {4, 0, 11, 3, 8, 4}, {0, 0, 7, 7, 8, 8}, {0, 4, 7, 7, 8, 4}};
  const std::vector<int> orders[] = {{0, 1, 2, 3}, {2, 3, 0, 1}, {3, 1, 2, 0}};
  for (const std::vector<int> &order : orders) {
    SCOPED_TRACE("built in the order " + std::to_string(order[0]) + std::to_string(order[1]) +
                 std::to_string(order[2]) + std::to_string(order[3]));
    test::record_ptr rec({});
    rec->directions = 1;
    rec->frames_per_dir = 4;
    rec->direction[0].box = {0, 0, 11, 7, 12, 8};
    for (int f = 0; f < 4; ++f) rec->frame[0][f].box = boxes[f];
    for (int f : order) ASSERT_EQ(dcc_prepare_frame_cells(rec.get(), 0, f), 0) << dcc_error;

    const dcc_frame_rec *frame = rec->frame[0];
    EXPECT_EQ(frame[2].cell, frame[0].cell);
    EXPECT_NE(frame[3].cell, frame[1].cell);
    EXPECT_EQ(rec->direction[0].nb_frame_cells, 8);
    EXPECT_EQ(rec->direction[0].nb_frame_cells_used, 8);
    const int32_t cells_w[] = {2, 2, 2, 2}, cells_h[] = {2, 1, 2, 1};
    const int32_t first_x0[] = {0, 4, 0, 0}, first_y0[] = {0, 0, 0, 4};
    for (int f = 0; f < 4; ++f) {
      SCOPED_TRACE("frame " + std::to_string(f));
      ASSERT_NE(frame[f].cell, nullptr);
      EXPECT_EQ(frame[f].nb_cells_w, cells_w[f]);
      EXPECT_EQ(frame[f].nb_cells_h, cells_h[f]);
      EXPECT_EQ(frame[f].cell[0].x0, first_x0[f]);
      EXPECT_EQ(frame[f].cell[0].y0, first_y0[f]);
      EXPECT_EQ(frame[f].cell[1].x0, first_x0[f] + 4);
    }
  }
}

}  // namespace
