// The record's long-lived blocks: the frame grids of each direction in one
// block, the kept frame copies of each direction in one bitmap, both from the
// record's arena where it has room.
#include "dcc_allocation.h"

#include <allegro.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "dcc_size_limits.h"

// A sanitized build takes every block from malloc, whose blocks the address
// sanitizer watches; a system without mmap's advice has no arena either.
#if defined(__SANITIZE_ADDRESS__) || !defined(__linux__) || defined(__EMSCRIPTEN__)
#define DCC_NO_ARENA 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DCC_NO_ARENA 1
#endif
#endif

namespace {
constexpr int64_t dcc_huge_page_bytes = int64_t{2} << 20;
constexpr int64_t dcc_block_alignment = 64;  // a cache line: no block shares one with the next

int64_t dcc_round_up(int64_t n, int64_t unit) { return (n + unit - 1) / unit * unit; }

int64_t dcc_page_bytes() {
  static const int64_t page = static_cast<int64_t>(sysconf(_SC_PAGESIZE));
  return page;
}

// Where the present part of the arena ends once its blocks end at `used`:
// on the next page, or, once the arena holds a huge page's worth, on the
// next huge page, so that every 2 MiB from there on is one huge page, which
// the blocks of the directions after it go on filling. The blocks of the
// file's last direction have none after them: they end on the next page,
// and only the whole huge pages inside them are huge.
//
// Counted in pages of 4 KiB whatever the system's: what the arena holds is
// also what the memory budget counts, whose figure kovrast prints in a
// refusal, so every build counts alike.
constexpr int64_t dcc_counted_page_bytes = 4096;

int64_t dcc_committed_for(int64_t used, bool last_direction) {
  if (used < dcc_huge_page_bytes || last_direction) return dcc_round_up(used, dcc_counted_page_bytes);
  return dcc_round_up(used, dcc_huge_page_bytes);
}

// Makes the pages of [p, p + bytes) present at once, in huge pages where
// the range holds whole ones and the kernel gives them; only the whole pages
// inside the range are advised (a block from malloc need not start on a
// page). Both are advice: without them the pages come one fault at a time.
void dcc_make_present(void *p, size_t bytes) {
  const uintptr_t page = static_cast<uintptr_t>(dcc_page_bytes());
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(p) + page - 1) & ~(page - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(page - 1);
  if (end <= begin) return;
#ifdef MADV_HUGEPAGE
  constexpr uintptr_t huge = static_cast<uintptr_t>(dcc_huge_page_bytes);
  const uintptr_t huge_begin = (begin + huge - 1) & ~(huge - 1), huge_end = end & ~(huge - 1);
  if (huge_end > huge_begin)
    madvise(reinterpret_cast<void *>(huge_begin), huge_end - huge_begin, MADV_HUGEPAGE);
#endif
#ifdef MADV_POPULATE_WRITE
  madvise(reinterpret_cast<void *>(begin), end - begin, MADV_POPULATE_WRITE);
#endif
}

// The arena's room for a block of `bytes` after its first `used` bytes: the
// block's start, or -1 when it does not fit.
int64_t dcc_arena_place(const dcc_arena *arena, int64_t used, int64_t bytes) {
  const int64_t start = dcc_round_up(used, dcc_block_alignment);
  if (bytes > arena->reserved - start) return -1;
  return start;
}

// `bytes` (> 0) of present memory from the arena for direction d, or null
// when it has no room (the block then comes from the heap). The last block
// of the file's last direction gives back what the arena made present past
// it, which no block will take. An arena without a base (never had) keeps
// its account all the same, so that the budget counts as where it has one,
// and gives every block to the heap.
void *dcc_arena_take(dcc_file_rec *record, int d, int64_t bytes, bool last_block) {
  dcc_arena *arena = &record->arena;
  const int64_t start = dcc_arena_place(arena, arena->used, bytes);
  if (start < 0) return nullptr;
  arena->used = start + bytes;
  const bool last_direction = d == record->directions - 1;
  const int64_t committed = std::min(dcc_committed_for(arena->used, last_direction), arena->reserved);
  if (committed > arena->committed) {
    if (arena->base)
      dcc_make_present(arena->base + arena->committed, static_cast<size_t>(committed - arena->committed));
    arena->committed = committed;
  }
  const int64_t end = dcc_round_up(arena->used, dcc_counted_page_bytes);
  if (last_direction && last_block && end < arena->committed) {
#ifdef MADV_DONTNEED
    // The system's pages wholly past the end go back.
    const int64_t page = dcc_page_bytes(), from = dcc_round_up(end, page);
    if (arena->base && from < arena->committed)
      madvise(arena->base + from, static_cast<size_t>(arena->committed - from), MADV_DONTNEED);
#endif
    arena->committed = end;
  }
  return arena->base ? arena->base + start : nullptr;
}

// Gives a block back when it is the arena's last one, so that a direction
// decoded again takes the same room; the pages stay present.
void dcc_arena_give_back(dcc_file_rec *record, const void *block, int64_t bytes) {
  dcc_arena *arena = &record->arena;
  if (block && arena->base && static_cast<const uint8_t *>(block) + bytes == arena->base + arena->used)
    arena->used = static_cast<const uint8_t *>(block) - arena->base;
}

bool dcc_arena_holds(const dcc_file_rec *record, const void *block) {
  const dcc_arena *arena = &record->arena;
  const uint8_t *p = static_cast<const uint8_t *>(block);
  return arena->base && p >= arena->base && p < arena->base + arena->reserved;
}
}  // namespace

void dcc_arena_reserve(dcc_file_rec *record) {
  dcc_arena *arena = &record->arena;
  if (arena->tried) return;
  arena->tried = true;
  const int64_t bytes = record->memory_cap / dcc_huge_page_bytes * dcc_huge_page_bytes;
  if (bytes <= 0) return;
  // The account is kept for the whole room whether or not the address space
  // is had (dcc_arena_take).
  arena->reserved = bytes;
#ifndef DCC_NO_ARENA
  // Address space only: nothing is present, nor counted against the
  // system's commit, until a block is made present. One huge page more, to
  // start the arena on a huge page's boundary; the ends are given back.
  const size_t span = static_cast<size_t>(bytes + dcc_huge_page_bytes);
  void *run = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (run == MAP_FAILED) return;
  const uintptr_t start = reinterpret_cast<uintptr_t>(run);
  const uintptr_t aligned = (start + dcc_huge_page_bytes - 1) & ~static_cast<uintptr_t>(dcc_huge_page_bytes - 1);
  if (aligned > start) munmap(run, aligned - start);
  const uintptr_t end = start + span, arena_end = aligned + static_cast<uintptr_t>(bytes);
  if (end > arena_end) munmap(reinterpret_cast<void *>(arena_end), end - arena_end);
  arena->base = reinterpret_cast<uint8_t *>(aligned);
#endif
}

int64_t dcc_arena_bytes_after(const dcc_file_rec *record, int d, int64_t before, int64_t first, int64_t second) {
  const dcc_arena *arena = &record->arena;
  const bool last_direction = d == record->directions - 1;
  int64_t used = std::max(arena->used, before), committed = arena->committed, from_heap = 0;
  for (const int64_t bytes : {first, second}) {
    if (bytes <= 0) continue;
    const int64_t start = dcc_round_up(used, dcc_block_alignment);
    // A block that the arena has no room for comes from the heap.
    if (bytes > arena->reserved - start) {
      from_heap += bytes;
      continue;
    }
    used = start + bytes;
    committed = std::max(committed, dcc_committed_for(used, last_direction));
  }
  return committed + from_heap;
}

void dcc_arena_free(dcc_file_rec *record) {
  dcc_arena *arena = &record->arena;
  if (arena->base) munmap(arena->base, static_cast<size_t>(arena->reserved));
  *arena = dcc_arena{};
}

dcc_cell_rec *dcc_new_cell_block(dcc_file_rec *record, int d, int64_t count) {
  const int64_t bytes = count * static_cast<int64_t>(sizeof(dcc_cell_rec));
  if (void *block = dcc_arena_take(record, d, bytes, false)) return static_cast<dcc_cell_rec *>(block);
  void *block = malloc(static_cast<size_t>(bytes));
  if (block) dcc_make_present(block, static_cast<size_t>(bytes));
  return static_cast<dcc_cell_rec *>(block);
}

void dcc_free_cell_block(dcc_file_rec *record, dcc_cell_rec *block, int64_t count) {
  if (!block) return;
  if (dcc_arena_holds(record, block))
    dcc_arena_give_back(record, block, count * static_cast<int64_t>(sizeof(dcc_cell_rec)));
  else
    free(block);
}

namespace {
// A memory bitmap of w x h pixels over `pixels` (w x h bytes, row after
// row), which it does not own: the library's own bitmap of no pixels, with
// its line pointers set into the block. destroy_bitmap then frees the
// bitmap and leaves the pixels.
BITMAP *dcc_bitmap_over(uint8_t *pixels, int w, int h) {
  BITMAP *bmp = create_bitmap(0, h);
  if (!bmp) return nullptr;
  free(bmp->dat);  // the library's block of no pixels
  bmp->dat = nullptr;
  bmp->w = bmp->cr = w;
  for (int y = 0; y < h; ++y) bmp->line[y] = pixels + static_cast<ptrdiff_t>(y) * w;
  return bmp;
}
}  // namespace

// The copies are written once each, whole, and kept to the end, as the grids
// are: one block for all of a direction's costs one allocation where a
// bitmap per frame costs two and a page fault every 4 KiB of fresh memory.
// In the arena each copy is a bitmap over its part of the block, whose line
// pointers are its own; from the heap the block is a bitmap of all the
// copies, one under the other, and each copy a sub-bitmap of it.
BITMAP *dcc_new_frame_copy(dcc_file_rec *record, int d, int w, int h) {
  dcc_direction_rec *dir = &record->direction[d];
  const int frames = record->frames_per_dir;
  // w x h x frames fits an int when the direction was let through the memory
  // budget (dcc_limits.h); any other size is checked here.
  int64_t bytes = 0;
  if (w <= 0 || h <= 0 || dir->nb_frame_copies >= frames ||
      !dcc_size_product(int64_t{w} * h, frames, record->memory_cap, &bytes))
    return create_bitmap(w, h);
  if (!dir->frame_copy_pixels && !dir->frame_copies) {
    dir->frame_copy_pixels = static_cast<uint8_t *>(dcc_arena_take(record, d, bytes, true));
    if (!dir->frame_copy_pixels) {
      dir->frame_copies = create_bitmap(w, h * frames);
      if (dir->frame_copies) dcc_make_present(dir->frame_copies->line[0], static_cast<size_t>(bytes));
    }
  }
  BITMAP *copy = nullptr;
  if (dir->frame_copy_pixels) {
    // The block was made for copies of this size (the direction box's).
    if (dir->nb_frame_copies == 0) dir->frame_copy_side = {w, h};
    if (dir->frame_copy_side.w != w || dir->frame_copy_side.h != h) return create_bitmap(w, h);
    copy = dcc_bitmap_over(dir->frame_copy_pixels + int64_t{w} * h * dir->nb_frame_copies, w, h);
  } else {
    if (!dir->frame_copies || dir->frame_copies->w != w || dir->frame_copies->h != h * frames)
      return create_bitmap(w, h);
    copy = create_sub_bitmap(dir->frame_copies, 0, h * dir->nb_frame_copies, w, h);
  }
  if (copy) ++dir->nb_frame_copies;
  return copy;
}

void dcc_free_frame_copies(dcc_file_rec *record, int d) {
  dcc_direction_rec *dir = &record->direction[d];
  if (dir->frame_copies) destroy_bitmap(dir->frame_copies);
  if (dir->frame_copy_pixels)
    dcc_arena_give_back(record, dir->frame_copy_pixels,
                        int64_t{dir->frame_copy_side.w} * dir->frame_copy_side.h * record->frames_per_dir);
  dir->frame_copies = nullptr;
  dir->frame_copy_pixels = nullptr;
  dir->frame_copy_side = {0, 0};
  dir->nb_frame_copies = 0;
}
