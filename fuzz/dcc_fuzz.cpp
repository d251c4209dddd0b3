// Fuzz target: one input is one DCC file, decoded as the tool decodes it.
//
// The input becomes a record exactly as the loader makes it
// (dcc_memory_load), then every direction is decoded, the
// report printed and the record released. The decoder itself writes no
// file: frame images are the kovrast command's, so a fuzz run writes nothing
// wherever it runs.
//
// Besides what the sanitizers catch, the target checks the decoder's own
// contract: a result of 0 or 1, and a message whenever the result is 1. And
// since a write past the end of a bitmap line lands in the next line, unseen
// by AddressSanitizer, it checks that every cell of every frame grid lies
// inside its direction bitmap.
//
// Every record it makes is capped at dcc_fuzz_memory_cap bytes of bitmaps and
// grids, well below the decoder's default, so that an input asking for the
// most still fits libFuzzer's memory limit (fuzz/run.sh gives it 2560 MB).
//
// Built with -DDCC_FUZZ_TWO_CALLS, it decodes the even directions first and
// then every direction with a second call on the same record, as the decoder
// entry allows: directions decoded by the first call are kept, a direction
// that failed is decoded afresh.
#define ALLEGRO_NO_MAGIC_MAIN
#include <allegro.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dcc_decode.h"
#include "dcc_limits.h"
#include "dcc_loader.h"
#include "dcc_record.h"
#include "dcc_report.h"

constexpr int64_t dcc_fuzz_memory_cap = int64_t{256} << 20;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) {
    fprintf(stderr, "dcc_fuzz: the graphics library did not start\n");
    exit(2);
  }
  dcc_set_default_memory_cap(dcc_fuzz_memory_cap);
  // The report goes nowhere; libFuzzer's own output is on standard error.
  if (!freopen("/dev/null", "w", stdout)) {
    fprintf(stderr, "dcc_fuzz: can't send standard output to /dev/null\n");
    exit(2);
  }
  return 0;
}

static void decode(dcc_file_rec *record, uint32_t direction_mask) {
  int result = dcc_decode_directions(record, direction_mask);
  if (result != 0 && result != 1) {
    fprintf(stderr, "dcc_fuzz: dcc_decode_directions returned %i\n", result);
    abort();
  }
  if (memchr(dcc_error, 0, sizeof dcc_error) == nullptr) {
    fprintf(stderr, "dcc_fuzz: dcc_error is not terminated\n");
    abort();
  }
  if (result == 1 && dcc_error[0] == 0) {
    fprintf(stderr, "dcc_fuzz: decoding failed without a message\n");
    abort();
  }
}

// Cells are drawn through the direction bitmap's line pointers, where a cell
// reaching past the right edge lands in the next line unseen by the
// sanitizers: every cell of every frame grid must lie inside the direction
// bitmap, and a grid exists only once that bitmap does.
static void check_cells(const dcc_file_rec *record) {
  for (int d = 0; d < record->directions; ++d) {
    const BITMAP *dir = record->direction[d].bmp;
    for (int f = 0; f < record->frames_per_dir; ++f) {
      const dcc_frame_rec *frame = &record->frame[d][f];
      if (!frame->cell) continue;
      int64_t n = dcc_grid_cells(frame->nb_cells_w, frame->nb_cells_h);
      for (int64_t i = 0; i < n; ++i) {
        const dcc_cell_rec *c = &frame->cell[i];
        if (!dir || c->x0 < 0 || c->y0 < 0 || c->w < 0 || c->h < 0 || int64_t{c->x0} + c->w > dir->w ||
            int64_t{c->y0} + c->h > dir->h) {
          fprintf(stderr, "dcc_fuzz: direction %i, frame %i, cell %li: %i x %i at (%i, %i), direction bitmap %i x %i\n",
                  d, f, static_cast<long>(i), c->w, c->h, c->x0, c->y0, dir ? dir->w : -1, dir ? dir->h : -1);
          abort();
        }
      }
    }
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  dcc_file_rec *record = dcc_memory_load(data, size);
  if (!record) return 0;

#ifdef DCC_FUZZ_TWO_CALLS
  decode(record, 0x55555555u);
#endif
  decode(record, 0xFFFFFFFFu);
  check_cells(record);
  dcc_print_report(record);
  fflush(stdout);
  dcc_release(record);
  return 0;
}
