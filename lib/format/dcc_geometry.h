// Where a DCC file's pixels lie, as the decoder places them: a frame's box from
// its header fields, a direction's box as the union of its frames' boxes, the
// file's box as the union of its directions' boxes, the cutting of a box side
// into cells, and the box of an image's pixels other than 0. The decoder, the
// writer, the packing and the report reader all place pixels through these, so
// that the cells the writer codes are the cells the decoder walks.
//
// Boxes are inclusive, in sprite coordinates: width = xmax - xmin + 1. The
// decoder computes in 32-bit arithmetic that wraps around; a writer must refuse
// what would wrap (dcc_box_fits), since the decoder would place it elsewhere.
#ifndef KOVRAST_FORMAT_DCC_GEOMETRY_H
#define KOVRAST_FORMAT_DCC_GEOMETRY_H

#include <cstddef>
#include <cstdint>
#include <limits>

#include "dcc_facts.h"
#include "dcc_format.h"

struct dcc_box_rec {
  int32_t xmin, ymin, xmax, ymax, width, height;
};

// A 64-bit value as the 32-bit two's-complement number it wraps to.
constexpr int32_t dcc_wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

// A frame's box before wrapping: xmin = xoffset, xmax = xoffset + width - 1;
// with bottom_up yoffset is the top row (ymin), otherwise the bottom row (ymax).
struct dcc_wide_box {
  int64_t xmin, ymin, xmax, ymax, width, height;
};

constexpr dcc_wide_box dcc_frame_box_wide(const dcc_frame_facts &f) {
  const int64_t w = f.width, h = f.height;
  const int64_t ymin = f.bottom_up ? int64_t{f.yoffset} : int64_t{f.yoffset} - h + 1;
  return {f.xoffset, ymin, int64_t{f.xoffset} + w - 1, ymin + h - 1, w, h};
}

// Whether every bound and size of `box` is a 32-bit signed number, so that the
// decoder's wrapping arithmetic gives it unchanged.
constexpr bool dcc_box_fits(const dcc_wide_box &box) {
  constexpr int64_t lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
  const int64_t v[6] = {box.xmin, box.ymin, box.xmax, box.ymax, box.width, box.height};
  for (int64_t x : v)
    if (x < lo || x > hi) return false;
  return true;
}

// The frame box as the decoder holds it: every bound and size wrapped.
constexpr dcc_box_rec dcc_frame_box(const dcc_frame_facts &f) {
  const dcc_wide_box b = dcc_frame_box_wide(f);
  return {dcc_wrap(b.xmin), dcc_wrap(b.ymin), dcc_wrap(b.xmax), dcc_wrap(b.ymax), dcc_wrap(b.width),
          dcc_wrap(b.height)};
}

// A union of boxes: start, add each member (signed comparisons of the bounds),
// finish (the sizes from the bounds, wrapping). A union of no members keeps the
// starting bounds and so is 2 x 2.
constexpr dcc_box_rec dcc_box_union_start() {
  return {std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max(),
          std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::min(), 0, 0};
}

constexpr void dcc_box_union_add(dcc_box_rec *box, const dcc_box_rec &member) {
  if (member.xmin < box->xmin) box->xmin = member.xmin;
  if (member.ymin < box->ymin) box->ymin = member.ymin;
  if (member.xmax > box->xmax) box->xmax = member.xmax;
  if (member.ymax > box->ymax) box->ymax = member.ymax;
}

constexpr void dcc_box_union_finish(dcc_box_rec *box) {
  box->width = dcc_wrap(int64_t{box->xmax} - box->xmin + 1);
  box->height = dcc_wrap(int64_t{box->ymax} - box->ymin + 1);
}

// The union's sizes before wrapping, for a writer to check with dcc_box_fits.
constexpr dcc_wide_box dcc_box_unwrapped(const dcc_box_rec &box) {
  return {box.xmin, box.ymin, box.xmax, box.ymax, int64_t{box.xmax} - box.xmin + 1, int64_t{box.ymax} - box.ymin + 1};
}

// How one side of a box is cut into cells: `count` pieces, the first `first`
// pixels long, the last `last`, every one between them DCC_CELL_SIDE (one
// piece: first == last).
struct dcc_pieces {
  int32_t count, first, last;
  constexpr int32_t size_of(int32_t i) const { return i == 0 ? first : i == count - 1 ? last : DCC_CELL_SIDE; }
};

// A direction box side of `length` pixels, cut on the buffer grid: every
// DCC_CELL_SIDE pixels from its top-left corner; the last piece is 1 to 4
// pixels and a piece of 1 stays one of its own. A side of 0 is one piece of 0.
constexpr dcc_pieces dcc_buffer_pieces(int32_t length) {
  const int32_t n = (length - 1) / DCC_CELL_SIDE + 1;
  if (n == 1) return {1, length, length};
  return {n, DCC_CELL_SIDE, length - DCC_CELL_SIDE * (n - 1)};
}

// A frame span of `length` pixels (>= 0) that starts `offset` pixels (>= 0)
// past the direction box's edge, cut at every grid line; a last piece of
// exactly 1 pixel joins the piece before it, so pieces are 1 to
// DCC_MAX_CELL_SIDE pixels. A span of 0 is one piece of 0. With dx the offset:
//
//   dx  length  pieces        dx  length  pieces
//   0   5       5             3   6       1, 5
//   0   9       4, 5          5   12      3, 4, 5
//   1   8       3, 5          7   9       1, 4, 4
constexpr dcc_pieces dcc_frame_pieces(int32_t offset, int32_t length) {
  const int32_t first = DCC_CELL_SIDE - offset % DCC_CELL_SIDE;
  const int64_t rest = int64_t{length} - first;
  if (rest <= 1) return {1, length, length};
  int64_t n = (rest - 1) / DCC_CELL_SIDE + 2;
  if ((rest - 1) % DCC_CELL_SIDE == 0) --n;
  return {static_cast<int32_t>(n), first, static_cast<int32_t>(length - first - DCC_CELL_SIDE * (n - 2))};
}

// The box of the pixels other than 0 of an image of width x height palette
// indexes, row by row `stride` bytes apart, relative to its top-left corner;
// false when every pixel is 0.
inline bool dcc_opaque_box(const uint8_t *pixels, int32_t width, int32_t height, size_t stride, dcc_box_rec *box) {
  int32_t xmin = width, ymin = height, xmax = -1, ymax = -1;
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t *row = pixels + static_cast<size_t>(y) * stride;
    int32_t x = 0;
    while (x < width && row[x] == 0) ++x;
    if (x == width) continue;
    int32_t last = width - 1;
    while (row[last] == 0) --last;
    if (x < xmin) xmin = x;
    if (last > xmax) xmax = last;
    if (ymin == height) ymin = y;
    ymax = y;
  }
  if (xmax < 0) return false;
  *box = {xmin, ymin, xmax, ymax, xmax - xmin + 1, ymax - ymin + 1};
  return true;
}

#endif
