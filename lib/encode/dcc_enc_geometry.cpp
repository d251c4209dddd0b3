// Frame boxes, the direction box and the cell grids, computed the way the
// decoder computes them, so that the writer codes the very cells that the
// decoder will walk.
//
// A frame box is inclusive: xmin = xoffset, xmax = xoffset + width - 1; with
// bottom_up set yoffset is the top row (ymin), otherwise the bottom row (ymax).
#include "dcc_enc_geometry.h"

#include <limits>

namespace {

bool fits_int32(int64_t v) {
  return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
}

}  // namespace

bool dcc_enc_frame_box(const dcc_enc_frame &frame, dcc_enc_box *box) {
  int64_t xmin = frame.xoffset, xmax = int64_t{frame.xoffset} + frame.width - 1;
  int64_t ymin, ymax;
  if (frame.bottom_up != 0) {
    ymin = frame.yoffset;
    ymax = int64_t{frame.yoffset} + frame.height - 1;
  } else {
    ymax = frame.yoffset;
    ymin = int64_t{frame.yoffset} - frame.height + 1;
  }
  if (!fits_int32(xmin) || !fits_int32(xmax) || !fits_int32(ymin) || !fits_int32(ymax)) return false;
  box->xmin = static_cast<int32_t>(xmin);
  box->xmax = static_cast<int32_t>(xmax);
  box->ymin = static_cast<int32_t>(ymin);
  box->ymax = static_cast<int32_t>(ymax);
  box->width = frame.width;
  box->height = frame.height;
  return true;
}

bool dcc_enc_direction_box(const std::vector<dcc_enc_box> &frames, dcc_enc_box *box) {
  int64_t xmin = std::numeric_limits<int32_t>::max(), ymin = xmin;
  int64_t xmax = std::numeric_limits<int32_t>::min(), ymax = xmax;
  for (const dcc_enc_box &f : frames) {
    if (f.xmin < xmin) xmin = f.xmin;
    if (f.ymin < ymin) ymin = f.ymin;
    if (f.xmax > xmax) xmax = f.xmax;
    if (f.ymax > ymax) ymax = f.ymax;
  }
  box->xmin = static_cast<int32_t>(xmin);
  box->ymin = static_cast<int32_t>(ymin);
  box->xmax = static_cast<int32_t>(xmax);
  box->ymax = static_cast<int32_t>(ymax);
  if (frames.empty()) {
    // The decoder's starting bounds, subtracted in wrapping arithmetic.
    box->width = box->height = 2;
    return true;
  }
  int64_t width = xmax - xmin + 1, height = ymax - ymin + 1;
  if (!fits_int32(width) || !fits_int32(height)) return false;
  box->width = static_cast<int32_t>(width);
  box->height = static_cast<int32_t>(height);
  return true;
}

int32_t dcc_enc_buffer_cells(int32_t length) { return (length - 1) / DCC_CELL_SIDE + 1; }

int32_t dcc_enc_cut_count(int32_t offset, int32_t length) {
  constexpr int32_t side = DCC_CELL_SIDE;
  const int64_t rest = int64_t{length} - (side - offset % side);
  if (rest <= 1) return 1;
  int64_t count = (rest - 1) / side + 2;
  if ((rest - 1) % side == 0) --count;
  return static_cast<int32_t>(count);
}

std::vector<int32_t> dcc_enc_cut_span(int32_t offset, int32_t length) {
  constexpr int32_t side = DCC_CELL_SIDE;
  const int32_t count = dcc_enc_cut_count(offset, length);
  if (count == 1) return {length};
  const int32_t first = side - offset % side;
  std::vector<int32_t> pieces(static_cast<size_t>(count), side);
  pieces.front() = first;
  pieces.back() = length - first - side * (count - 2);
  return pieces;
}
