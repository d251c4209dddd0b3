// Where the record's long-lived blocks and bitmaps come from: the frame grids
// of a direction and the kept copies of its frames. Both are written once,
// whole, and kept until the record is released, so they come from the
// record's arena (dcc_arena, dcc_record.h): one run of address space for the
// whole record, whose blocks follow each other, made present as they are
// taken, and backed by huge pages once the arena holds enough to fill them.
// Small blocks of several directions then share huge pages, where a block of
// its own would take its pages 4 KiB at a time. Where the system gives no
// such run (or the build is sanitized, whose allocator must see every block),
// each block comes from the heap, as a block of its own made present at once.
#ifndef KOVRAST_DECODE_DCC_ALLOCATION_H
#define KOVRAST_DECODE_DCC_ALLOCATION_H

#include <cstdint>

#include "dcc_record.h"

// Reserves the record's arena, once: round_down(memory_cap, 2 MiB) bytes of
// address space, none of it present yet. A refusal (or a cap below 2 MiB)
// leaves the arena without a base, and every block then comes from the heap.
void dcc_arena_reserve(dcc_file_rec *record);

// Bytes that the arena holds present once blocks of `first` and then
// `second` bytes are taken from it for direction d, after those it holds, or after blocks of
// `before` bytes in all where it holds less (directions counted as decoded
// whose blocks it does not hold): its pages rounded up as it makes them
// present. A block that a reserved arena has no room for comes from the heap
// and counts its own bytes. What the memory budget counts the arena's
// blocks at; the same figure where the arena is never reserved (a sanitized
// build, a system that refuses it, a cap below 2 MiB), whose blocks then
// take no more than it.
int64_t dcc_arena_bytes_after(const dcc_file_rec *record, int d, int64_t before, int64_t first, int64_t second);

// Frees the arena (dcc_release): every block taken from it goes at once.
void dcc_arena_free(dcc_file_rec *record);

// A block of `count` (> 0) cells, of unset content, for the frame grids of
// direction d; null when it can't be had. Freed by dcc_free_cell_block with
// the same count.
dcc_cell_rec *dcc_new_cell_block(dcc_file_rec *record, int d, int64_t count);
void dcc_free_cell_block(dcc_file_rec *record, dcc_cell_rec *block, int64_t count);

// A bitmap of w x h pixels, of unset content, for the kept copy of a frame
// of direction d; null when it can't be had. The first call of a direction
// makes room for the copies of all its frames_per_dir frames at once, in
// `frame_copies` (its pixels the arena's where it has room), and each copy
// of that size is a sub-bitmap of it; a copy of another size, or one asked
// for when all are taken, is a bitmap of its own. Destroyed with
// destroy_bitmap, and always before the direction's frame_copies, which
// dcc_free_frame_copies destroys.
BITMAP *dcc_new_frame_copy(dcc_file_rec *record, int d, int w, int h);
void dcc_free_frame_copies(dcc_file_rec *record, int d);

#endif
