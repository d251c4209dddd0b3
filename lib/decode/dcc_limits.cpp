// The decoder's limits: the default cap of new records and the memory budget.
#include "dcc_limits.h"

#include <atomic>

#include "dcc_allocation.h"

static std::atomic<int64_t> dcc_memory_cap_of_new_records{DCC_MEMORY_CAP};

void dcc_set_default_memory_cap(int64_t bytes) { dcc_memory_cap_of_new_records = dcc_clamped_memory_cap(bytes); }

int64_t dcc_default_memory_cap() { return dcc_memory_cap_of_new_records; }

bool dcc_frame_inside_direction(const dcc_file_rec *record, int d, int f, int32_t *dx, int32_t *dy) {
  const dcc_box_rec *dbox = &record->direction[d].box;
  const dcc_box_rec *fbox = &record->frame[d][f].box;
  int64_t x = int64_t{fbox->xmin} - dbox->xmin;
  int64_t y = int64_t{fbox->ymin} - dbox->ymin;
  if (fbox->width < 0 || fbox->height < 0 || dbox->width < 0 || dbox->height < 0 || x < 0 || y < 0 ||
      x + fbox->width > dbox->width || y + fbox->height > dbox->height)
    return false;
  *dx = static_cast<int32_t>(x);
  *dy = static_cast<int32_t>(y);
  return true;
}

int64_t dcc_direction_frame_cells(const dcc_file_rec *record, int d) {
  int64_t total = 0;
  for (int f = 0; f < record->frames_per_dir; ++f) {
    int32_t dx, dy;
    if (!dcc_frame_inside_direction(record, d, f, &dx, &dy)) continue;
    const dcc_box_rec *box = &record->frame[d][f].box;
    total += int64_t{dcc_frame_pieces(dx, box->width).count} * dcc_frame_pieces(dy, box->height).count;
  }
  return total;
}

// What the library takes for a memory bitmap: a header, one line pointer per
// row and the pixels. A sub-bitmap takes the same without pixels.
static int64_t dcc_bitmap_bytes(int64_t w, int64_t h) { return 128 + 8 * (h + 1) + w * h; }

// Bitmaps and grids that decoding direction d creates and keeps: the direction
// bitmap, the kept copies of its frames (one bitmap of them all, one under the
// other, and a sub-bitmap of it for each frame; a copy made as a bitmap of its
// own where that one is missing, or over the arena's pixels, takes no more
// than its share of both), the
// buffer grid with the first stage's index of it, and every frame grid. A
// bitmap of the direction box is counted twice: the figure is printed in the
// refusal and decides where a file is refused, both part of kovrast's output.
// The box sides are 0 to 65535, so nothing here comes near overflowing. The
// two blocks that the record's arena holds where it has room, the frame
// grids and the copies' pixels, are given apart, in the order they are
// taken.
struct dcc_direction_need {
  int64_t total;
  int64_t grids, copies;  // the arena's blocks, in total
};
static dcc_direction_need dcc_direction_bytes(const dcc_file_rec *record, int d) {
  const dcc_box_rec *box = &record->direction[d].box;
  int64_t frames = record->frames_per_dir > 0 ? record->frames_per_dir : 0;
  dcc_direction_need need;
  need.copies = int64_t{box->width} * box->height * frames;
  // A frame outside the box has no grid: it is refused when its grid would be built.
  need.grids = dcc_direction_frame_cells(record, d) * static_cast<int64_t>(sizeof(dcc_cell_rec));
  need.total = dcc_bitmap_bytes(box->width, box->height) * 2 +
               dcc_bitmap_bytes(box->width, int64_t{box->height} * frames) +
               dcc_bitmap_bytes(0, box->height) * frames + need.grids;
  int64_t buffer_cells = int64_t{dcc_buffer_pieces(box->width).count} * dcc_buffer_pieces(box->height).count;
  need.total += buffer_cells * static_cast<int64_t>(sizeof(dcc_cell_rec) + sizeof(int32_t));
  return need;
}

bool dcc_direction_sides_fit(const dcc_file_rec *record, int d) {
  const dcc_box_rec *box = &record->direction[d].box;
  return box->width >= 0 && box->height >= 0 && box->width <= DCC_MAX_BITMAP_SIDE &&
         box->height <= DCC_MAX_BITMAP_SIDE;
}

// dcc_direction_bytes of d, counted once and kept in the direction record: the
// boxes it is counted from do not change while the direction stays decoded,
// and dcc_release_direction forgets the count with the direction's blocks.
static dcc_direction_need dcc_counted_direction_bytes(dcc_file_rec *record, int d) {
  dcc_direction_rec *dir = &record->direction[d];
  if (dir->budget_bytes == 0) {  // never 0 once counted: a bitmap has a header
    const dcc_direction_need need = dcc_direction_bytes(record, d);
    dir->budget_bytes = need.total;
    dir->budget_arena_bytes = need.grids + need.copies;
    return need;
  }
  return {dir->budget_bytes, 0, 0};
}

// Each direction's frames are counted once per file, not once per direction
// decoded after it. The blocks that the record's arena holds count at what
// it holds present once d's are taken from it: its pages rounded up, and
// the gaps that directions decoded again leave.
int64_t dcc_decode_bytes_with(dcc_file_rec *record, int d) {
  record->direction[d].budget_bytes = 0;  // d's own blocks are wanted apart
  const dcc_direction_need need = dcc_counted_direction_bytes(record, d);
  int64_t total = need.total - need.grids - need.copies, before = 0;
  for (int e = 0; e < record->directions && total + before <= record->memory_cap; ++e)
    if (e != d && record->direction[e].bmp) {
      total += dcc_counted_direction_bytes(record, e).total - record->direction[e].budget_arena_bytes;
      before += record->direction[e].budget_arena_bytes;
    }
  return total + dcc_arena_bytes_after(record, d, before, need.grids, need.copies);
}
