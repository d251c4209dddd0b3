// The record's long-lived blocks: the frame grids of each direction in one
// block, the kept frame copies of each direction in one bitmap.
#include "dcc_allocation.h"

#include <allegro.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "dcc_size_limits.h"

// The frame grids of a direction are written once, cell after cell, and kept
// to the end: a large block of them is mapped on its own and its pages made
// present in one call, where fresh pages would otherwise each cost a fault on
// first write, and from 2 MiB on it asks for huge pages (fewer still, and
// fewer TLB misses). A sanitized build takes every block from malloc, whose
// blocks the address sanitizer watches.
#if defined(__SANITIZE_ADDRESS__)
#define DCC_CELL_BLOCKS_FROM_MALLOC 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DCC_CELL_BLOCKS_FROM_MALLOC 1
#endif
#endif

namespace {
constexpr size_t dcc_huge_page_bytes = size_t{2} << 20;

bool dcc_block_is_mapped(size_t bytes) {
#ifdef DCC_CELL_BLOCKS_FROM_MALLOC
  (void)bytes;
  return false;
#else
  constexpr size_t dcc_mapped_block_bytes = size_t{256} << 10;  // smaller blocks come from malloc
  return bytes >= dcc_mapped_block_bytes;
#endif
}
}  // namespace

// Makes the pages of [p, p + bytes) present at once, from 2 MiB on as huge
// pages where the kernel gives them; only the whole pages inside the range
// are advised (a block from malloc need not start on a page). Both are
// advice: without them the pages come one fault at a time.
static void dcc_make_present(void *p, size_t bytes) {
  static const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(p) + page - 1) & ~(page - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(page - 1);
  if (end <= begin) return;
  void *const first = reinterpret_cast<void *>(begin);
  const size_t length = end - begin;
#ifdef MADV_HUGEPAGE
  if (length >= dcc_huge_page_bytes) madvise(first, length, MADV_HUGEPAGE);
#endif
#ifdef MADV_POPULATE_WRITE
  madvise(first, length, MADV_POPULATE_WRITE);
#endif
  (void)first;
}

dcc_cell_rec *dcc_new_cell_block(int64_t count) {
  const size_t bytes = static_cast<size_t>(count) * sizeof(dcc_cell_rec);
  if (!dcc_block_is_mapped(bytes)) return static_cast<dcc_cell_rec *>(malloc(bytes));
  void *block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) return nullptr;
  dcc_make_present(block, bytes);
  return static_cast<dcc_cell_rec *>(block);
}

void dcc_free_cell_block(dcc_cell_rec *block, int64_t count) {
  if (!block) return;
  const size_t bytes = static_cast<size_t>(count) * sizeof(dcc_cell_rec);
  if (dcc_block_is_mapped(bytes))
    munmap(block, bytes);
  else
    free(block);
}

// The copies are written once each, whole, and kept to the end, as the grids
// are: one bitmap for all of a direction's, its pages made present at once,
// costs one allocation and a few calls where a bitmap per frame costs two
// allocations and a page fault every 4 KiB of fresh memory.
BITMAP *dcc_new_frame_copy(dcc_file_rec *record, int d, int w, int h) {
  dcc_direction_rec *dir = &record->direction[d];
  const int frames = record->frames_per_dir;
  // w x h x frames fits an int when the direction was let through the memory
  // budget (dcc_limits.h); any other size is checked here.
  int64_t bytes = 0;
  if (w <= 0 || h <= 0 || dir->nb_frame_copies >= frames ||
      !dcc_size_product(int64_t{w} * h, frames, record->memory_cap, &bytes))
    return create_bitmap(w, h);
  if (!dir->frame_copies) {
    dir->frame_copies = create_bitmap(w, h * frames);
    if (dir->frame_copies) dcc_make_present(dir->frame_copies->line[0], static_cast<size_t>(bytes));
  }
  if (!dir->frame_copies || dir->frame_copies->w != w || dir->frame_copies->h != h * frames)
    return create_bitmap(w, h);
  BITMAP *copy = create_sub_bitmap(dir->frame_copies, 0, h * dir->nb_frame_copies, w, h);
  if (copy) ++dir->nb_frame_copies;
  return copy;
}
