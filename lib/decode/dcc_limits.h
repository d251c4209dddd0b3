// The decoder's own limits on what a file can make it hold, on top of the
// format's caps (dcc_size_limits.h: DCC_MEMORY_CAP, DCC_MAX_BITMAP_SIDE and
// the one checked size product): the cap that new records start with, and
// the memory budget that holds a record's decoded directions to its cap.
#ifndef KOVRAST_DECODE_DCC_LIMITS_H
#define KOVRAST_DECODE_DCC_LIMITS_H

#include <cstdint>

#include "dcc_record.h"
#include "dcc_size_limits.h"

// The cap that records made from now on start with (dcc_new_record), for
// callers that hold less memory than DCC_MEMORY_CAP allows (a test at the
// edge). A value outside 0..DCC_MEMORY_CAP_LIMIT is taken to the nearer end.
// Process-wide; records made earlier keep their cap.
void dcc_set_default_memory_cap(int64_t bytes);
int64_t dcc_default_memory_cap();

// A cap taken into 0..DCC_MEMORY_CAP_LIMIT.
constexpr int64_t dcc_clamped_memory_cap(int64_t bytes) {
  return bytes < 0 ? 0 : bytes > DCC_MEMORY_CAP_LIMIT ? DCC_MEMORY_CAP_LIMIT : bytes;
}

// Whether frame f lies inside the box of its direction d, so that every cell
// of its grid lies inside the direction bitmap; gives its offsets from the
// box's top-left corner. A frame outside gets no grid.
bool dcc_frame_inside_direction(const dcc_file_rec *record, int d, int f, int32_t *dx, int32_t *dy);

// Cells of the grids of all frames of direction d that lie inside its box,
// counted for each frame: what the memory budget holds them at, at most.
int64_t dcc_direction_frame_cells(const dcc_file_rec *record, int d);

// Whether each side of the box of direction d is 0 to DCC_MAX_BITMAP_SIDE, so
// that its bitmaps can be made and written.
bool dcc_direction_sides_fit(const dcc_file_rec *record, int d);

// The memory budget. Bytes that decoding direction d (whose sides fit) asks
// for, together with the directions of the record decoded before it: its
// direction bitmap, the kept copies of its frames, its buffer grid and its
// frame grids, counted from its boxes before any of them is allocated; the
// kept copies' pixels and the frame grids at what the record's arena holds
// present once they are taken from it (dcc_arena_bytes_after). The sum
// stops growing once it passes the record's memory_cap, which it is to be
// held to.
int64_t dcc_decode_bytes_with(dcc_file_rec *record, int d);

#endif
