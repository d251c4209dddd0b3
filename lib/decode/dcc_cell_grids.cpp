// Cell grids: the direction box and each frame box cut on grid lines every
// DCC_CELL_SIDE pixels, anchored at the direction box's top-left corner, as
// dcc_geometry.h cuts a side (dcc_buffer_pieces, dcc_frame_pieces).
//
// Every frame cell lies over the buffer cell of its top-left pixel: column
// x0 / 4, row y0 / 4. A frame cell's drawing surface is the rectangle
// (x0, y0, w, h) of the direction bitmap, drawn through that memory bitmap's
// lines: a grid holds no sub-bitmap (one per cell of every frame would cost
// more than the kept frames themselves).
//
// A grid depends on nothing but its frame box's place and size, and is never
// written once built: frames of the same box take the grid of the first of
// them, and the direction's block holds one grid per box.
#include "dcc_cell_grids.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "dcc_allocation.h"
#include "dcc_error.h"
#include "dcc_geometry.h"
#include "dcc_limits.h"

// Bytes of an array of `count` elements; false when the count is not positive
// or the array would pass what decoding of the record may hold.
static bool dcc_array_bytes(const dcc_file_rec *record, int64_t count, int64_t element, int64_t *bytes) {
  return count > 0 && dcc_size_product(count, element, record->memory_cap, bytes);
}

int dcc_prepare_buffer_cells(dcc_file_rec *record, int d) {
  dcc_direction_rec *dir = &record->direction[d];
  int32_t w = dir->box.width, h = dir->box.height;
  const dcc_pieces columns = dcc_buffer_pieces(w), rows = dcc_buffer_pieces(h);
  int64_t count = int64_t{columns.count} * rows.count, bytes = 0;
  if (w < 0 || h < 0 || !dcc_array_bytes(record, count, sizeof(dcc_cell_rec), &bytes) ||
      !(dir->buffer_ptr = static_cast<dcc_cell_rec *>(calloc(static_cast<size_t>(bytes), 1)))) {
    record->failure = DCC_FAILURE_MEMORY;
    dcc_error_set("dcc_prepare_buffer_cells() :\ncan't allocate %lli bytes for dir->buffer_ptr\n",
                  static_cast<long long>(count * static_cast<int64_t>(sizeof(dcc_cell_rec))));
    return 1;
  }
  dir->nb_cells_w = columns.count;
  dir->nb_cells_h = rows.count;
  dcc_cell_rec *cell = dir->buffer_ptr;
  for (int32_t y = 0; y < rows.count; ++y)
    for (int32_t x = 0; x < columns.count; ++x, ++cell) {
      cell->w = columns.size_of(x);
      cell->h = rows.size_of(y);
    }
  return 0;
}

static bool dcc_same_place_and_size(const dcc_box_rec *a, const dcc_box_rec *b) {
  return a->xmin == b->xmin && a->ymin == b->ymin && a->width == b->width && a->height == b->height;
}

// Whether a frame before f has the place and size of f's box.
static bool dcc_box_seen_before(const dcc_file_rec *record, int d, int f) {
  const dcc_box_rec *box = &record->frame[d][f].box;
  for (int g = f - 1; g >= 0; --g)
    if (dcc_same_place_and_size(&record->frame[d][g].box, box)) return true;
  return false;
}

// A frame other than f that has its grid built and the place and size of
// f's box, the nearest before f first (grids are built in frame order while
// decoding, and frames of one box mostly follow each other); -1 for none.
static int dcc_built_frame_of_box(const dcc_file_rec *record, int d, int f) {
  const dcc_box_rec *box = &record->frame[d][f].box;
  const auto fits = [&](int g) {
    const dcc_frame_rec *other = &record->frame[d][g];
    return other->cell && dcc_same_place_and_size(&other->box, box);
  };
  for (int g = f - 1; g >= 0; --g)
    if (fits(g)) return g;
  for (int g = f + 1; g < record->frames_per_dir; ++g)
    if (fits(g)) return g;
  return -1;
}

// Cells of the grids that the direction's block holds: one per box that a
// frame inside the direction has.
static int64_t dcc_direction_block_cells(const dcc_file_rec *record, int d) {
  int64_t total = 0;
  for (int f = 0; f < record->frames_per_dir; ++f) {
    int32_t dx, dy;
    // A box is counted with the first frame that has it.
    if (!dcc_frame_inside_direction(record, d, f, &dx, &dy) || dcc_box_seen_before(record, d, f)) continue;
    const dcc_box_rec *box = &record->frame[d][f].box;
    total += int64_t{dcc_frame_pieces(dx, box->width).count} * dcc_frame_pieces(dy, box->height).count;
  }
  return total;
}

// Takes `count` cells of the direction's block for one frame grid; the first
// grid of the direction allocates the block, with room for one grid per box.
static dcc_cell_rec *dcc_take_frame_cells(dcc_file_rec *record, int d, int64_t count) {
  dcc_direction_rec *dir = &record->direction[d];
  int64_t bytes = 0;
  if (!dir->frame_cells) {
    const int64_t total = dcc_direction_block_cells(record, d);
    if (!dcc_array_bytes(record, total, sizeof(dcc_cell_rec), &bytes) || !(dir->frame_cells = dcc_new_cell_block(record, d, total))) {
      record->failure = DCC_FAILURE_MEMORY;
      dcc_error_set("dcc_prepare_frame_cells() :\ncan't allocate %lli bytes for frame->cell\n",
                    static_cast<long long>(total * static_cast<int64_t>(sizeof(dcc_cell_rec))));
      return nullptr;
    }
    dir->nb_frame_cells = total;
    dir->nb_frame_cells_used = 0;
  }
  if (!dcc_array_bytes(record, count, sizeof(dcc_cell_rec), &bytes) ||
      count > dir->nb_frame_cells - dir->nb_frame_cells_used) {
    record->failure = DCC_FAILURE_MEMORY;
    dcc_error_set("dcc_prepare_frame_cells() :\ncan't allocate %lli bytes for frame->cell\n",
                  static_cast<long long>(count * static_cast<int64_t>(sizeof(dcc_cell_rec))));
    return nullptr;
  }
  dcc_cell_rec *cells = dir->frame_cells + dir->nb_frame_cells_used;
  dir->nb_frame_cells_used += count;
  return cells;
}

// Four 32-bit fields of a cell, side by side: x0, y0, w, h, or the four last_
// fields.
typedef int32_t dcc_cell_quad __attribute__((vector_size(16)));
static_assert(offsetof(dcc_cell_rec, y0) == 4 && offsetof(dcc_cell_rec, w) == 8 && offsetof(dcc_cell_rec, h) == 12 &&
                  offsetof(dcc_cell_rec, last_w) == 16 && sizeof(dcc_cell_rec) == 32,
              "a cell is x0, y0, w, h, then the four last_ fields");

int dcc_prepare_frame_cells(dcc_file_rec *record, int d, int f) {
  dcc_direction_rec *dir = &record->direction[d];
  dcc_frame_rec *frame = &record->frame[d][f];
  int32_t dx, dy;
  // Every cell must lie inside the direction bitmap, its drawing surface.
  if (!dcc_frame_inside_direction(record, d, f, &dx, &dy)) {
    dcc_error_set("dcc_prepare_frame_cells() :\nframe box of %i * %i pixels at (%lli, %lli) is not inside the direction box of %i * %i pixels\ndirection %i, frame %i\n",
                  frame->box.width, frame->box.height,
                  static_cast<long long>(int64_t{frame->box.xmin} - dir->box.xmin),
                  static_cast<long long>(int64_t{frame->box.ymin} - dir->box.ymin), dir->box.width,
                  dir->box.height, d, f);
    return 1;
  }
  // The grid of another frame of the same box, where one was built.
  const int same = dcc_built_frame_of_box(record, d, f);
  if (same >= 0) {
    const dcc_frame_rec *earlier = &record->frame[d][same];
    frame->cell = earlier->cell;
    frame->nb_cells_w = earlier->nb_cells_w;
    frame->nb_cells_h = earlier->nb_cells_h;
    return 0;
  }
  const dcc_pieces columns = dcc_frame_pieces(dx, frame->box.width);
  const dcc_pieces rows = dcc_frame_pieces(dy, frame->box.height);
  if (!(frame->cell = dcc_take_frame_cells(record, d, int64_t{columns.count} * rows.count))) return 1;
  frame->nb_cells_w = columns.count;
  frame->nb_cells_h = rows.count;

  // A row: its first piece, the inner pieces of DCC_CELL_SIDE, its last.
  dcc_cell_rec *cell = frame->cell;
  int32_t y = dy;
  for (int32_t r = 0; r < rows.count; ++r) {
    const int32_t h = rows.size_of(r);
    *cell++ = dcc_cell_rec{dx, y, columns.first, h, 0, 0, 0, 0};
    int32_t x = dx + columns.first;
    if (columns.count > 2) {
      // The inner pieces differ only in x0: their first four fields are
      // made as one vector, moved on by DCC_CELL_SIDE, the other four 0.
      dcc_cell_quad first_half = {x, y, DCC_CELL_SIDE, h};
      const dcc_cell_quad step = {DCC_CELL_SIDE, 0, 0, 0}, zero = {0, 0, 0, 0};
      for (int32_t c = 1; c < columns.count - 1; ++c, ++cell, first_half += step) {
        memcpy(cell, &first_half, sizeof first_half);
        memcpy(&cell->last_w, &zero, sizeof zero);
      }
      x += DCC_CELL_SIDE * (columns.count - 2);
    }
    if (columns.count > 1) *cell++ = dcc_cell_rec{x, y, columns.last, h, 0, 0, 0, 0};
    y += h;
  }
  return 0;
}
