// Fuzz target: one input is one DCC file.
//
// Built plain (dcc_fuzz), it goes through the library's front door as a
// program would: kovrast_open_memory_capped, then every accessor over every
// direction and frame and past them on both sides, the pixels at several
// strides, both report calls, and kovrast_close. The decoder itself writes
// no file: frame images are the kovrast command's, so a fuzz run writes
// nothing wherever it runs.
//
// Besides what the sanitizers catch, it checks the contracts of the front
// door: a status beside every failure and none without one, a text with
// every failure, -1 and zeros (nothing written) for every index out of
// range and every stride too short; a decoded frame lies inside its
// direction box, is colour 0 outside its own box, and is copied without a
// byte past each row; the report into a stream is the report as a string.
//
// Built with -DDCC_FUZZ_TWO_CALLS (dcc_fuzz_two_calls), it works on the
// decoder record itself: it decodes the even directions first and then
// every direction with a second call on the same record, as the decoder
// entry allows (directions decoded by the first call are kept, a direction
// that failed is decoded afresh), prints the report and releases the record.
// Since a write past the end of a bitmap line lands in the next line, unseen
// by AddressSanitizer, it checks there that every cell of every frame grid
// lies inside its direction bitmap.
//
// Every file is decoded under a cap of dcc_fuzz_memory_cap bytes of bitmaps
// and grids, its own (the front door's per-open cap, the record's
// memory_cap), well below the decoder's default, so that an input asking for
// the most still fits libFuzzer's memory limit (fuzz/run.sh gives it 2560 MB).
#define ALLEGRO_NO_MAGIC_MAIN
#include <allegro.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

constexpr int64_t dcc_fuzz_memory_cap = int64_t{256} << 20;

[[noreturn]] static void broken(const char *what, int d = -1, int f = -1) {
  fprintf(stderr, "dcc_fuzz: %s (direction %i, frame %i)\n", what, d, f);
  abort();
}

#ifdef DCC_FUZZ_TWO_CALLS

#include "dcc_decode.h"
#include "dcc_loader.h"
#include "dcc_record.h"
#include "dcc_report.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) {
    fprintf(stderr, "dcc_fuzz: the graphics library did not start\n");
    exit(2);
  }
  // The report goes nowhere; libFuzzer's own output is on standard error.
  if (!freopen("/dev/null", "w", stdout)) {
    fprintf(stderr, "dcc_fuzz: can't send standard output to /dev/null\n");
    exit(2);
  }
  return 0;
}

static void decode(dcc_file_rec *record, uint32_t direction_mask) {
  int result = dcc_decode_directions(record, direction_mask);
  if (result != 0 && result != 1) broken("dcc_decode_directions returned neither 0 nor 1");
  if (memchr(dcc_error, 0, sizeof dcc_error) == nullptr) broken("dcc_error is not terminated");
  if (result == 1 && dcc_error[0] == 0) broken("decoding failed without a message");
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
            int64_t{c->y0} + c->h > dir->h)
          broken("a cell of the frame grid is not inside the direction bitmap", d, f);
      }
    }
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  dcc_file_rec *record = dcc_memory_load(data, size);
  if (!record) return 0;
  record->memory_cap = dcc_fuzz_memory_cap;
  decode(record, 0x55555555u);
  decode(record, 0xFFFFFFFFu);
  check_cells(record);
  dcc_print_report(record);
  fflush(stdout);
  dcc_release(record);
  return 0;
}

#else

#include "kovrast.h"

// The front door starts the graphics library itself and prints nothing.
extern "C" int LLVMFuzzerInitialize(int *, char ***) { return 0; }

namespace {

bool zero_box(const kovrast_box &b) { return b.x == 0 && b.y == 0 && b.width == 0 && b.height == 0; }

// What an accessor of a frame or direction out of range must give: zeros,
// -1, and nothing written.
void check_out_of_range(const kovrast_file *file, int d, int f) {
  if (!zero_box(kovrast_frame_box(file, d, f))) broken("a box out of range", d, f);
  if (kovrast_frame_xoffset(file, d, f) != 0 || kovrast_frame_yoffset(file, d, f) != 0)
    broken("an offset out of range", d, f);
  size_t size = 7;
  if (kovrast_frame_optional_bytes(file, d, f, &size) != nullptr || size != 0)
    broken("optional bytes out of range", d, f);
  uint8_t room[4] = {1, 2, 3, 4};
  if (kovrast_frame_pixels(file, d, f, room, 4) != -1 || room[0] != 1 || room[3] != 4)
    broken("pixels out of range", d, f);
  dcc_frame_facts facts;
  memset(&facts, 0x5A, sizeof facts);
  if (kovrast_frame_facts(file, d, f, &facts) != -1 || reinterpret_cast<const uint8_t *>(&facts)[0] != 0x5A)
    broken("frame facts out of range", d, f);
}

// A frame's pixels at its direction box's size, at three strides: the row
// width (the frame whole), a wider one whose padding stays as it was, and
// a shorter one, refused. Checks the frame against its box.
void check_frame(const kovrast_file *file, int d, int f, int frames, const kovrast_box &dir) {
  const kovrast_box box = kovrast_frame_box(file, d, f);
  dcc_frame_facts facts;
  const bool read = kovrast_frame_facts(file, d, f, &facts) == 0;
  size_t optional_size = 0;
  const uint8_t *optional = kovrast_frame_optional_bytes(file, d, f, &optional_size);
  if (optional && (!read || optional_size != facts.optional_bytes || optional_size == 0))
    broken("optional bytes that the frame header does not count", d, f);
  if (optional) {
    volatile uint8_t last = optional[optional_size - 1];
    (void)last;
  }
  const size_t width = dir.width > 0 ? static_cast<size_t>(dir.width) : 0;
  const size_t height = dir.height > 0 ? static_cast<size_t>(dir.height) : 0;
  // Kept copies of all the direction's frames beyond the cap: not decoded,
  // so refused before anything is written.
  if (int64_t{dir.width} * dir.height > dcc_fuzz_memory_cap / (frames > 0 ? frames : 1)) {
    uint8_t one = 0x5A;
    if (kovrast_frame_pixels(file, d, f, &one, width) != -1 || one != 0x5A)
      broken("pixels given of a direction beyond the cap", d, f);
    return;
  }
  std::vector<uint8_t> pixels(width * height);
  const int got = kovrast_frame_pixels(file, d, f, pixels.data(), width);
  if (got != 0) {
    if (got != -1) broken("kovrast_frame_pixels gave neither 0 nor -1", d, f);
    return;
  }
  if (!read) broken("a frame decoded whose header is not given", d, f);
  if (box.x < 0 || box.y < 0 || box.width < 0 || box.height < 0 || int64_t{box.x} + box.width > dir.width ||
      int64_t{box.y} + box.height > dir.height)
    broken("a decoded frame not inside its direction box", d, f);
  for (size_t y = 0; y < height; ++y)
    for (size_t x = 0; x < width; ++x) {
      const bool inside = int64_t(x) >= box.x && int64_t(x) < int64_t{box.x} + box.width && int64_t(y) >= box.y &&
                          int64_t(y) < int64_t{box.y} + box.height;
      if (!inside && pixels[y * width + x] != 0) broken("a pixel other than 0 outside the frame's box", d, f);
    }
  if (width == 0 || height == 0) return;
  const size_t wide = width + 3;
  std::vector<uint8_t> padded(wide * height, 0xEE);
  if (kovrast_frame_pixels(file, d, f, padded.data(), wide) != 0) broken("a wider stride refused", d, f);
  for (size_t y = 0; y < height; ++y) {
    if (memcmp(padded.data() + y * wide, pixels.data() + y * width, width) != 0)
      broken("a wider stride gives other pixels", d, f);
    for (size_t x = width; x < wide; ++x)
      if (padded[y * wide + x] != 0xEE) broken("a byte written past a row", d, f);
  }
  if (kovrast_frame_pixels(file, d, f, padded.data(), width - 1) != -1) broken("a short stride taken", d, f);
  if (kovrast_frame_pixels(file, d, f, nullptr, width) != -1) broken("no destination taken", d, f);
}

void check_reports(const kovrast_file *file) {
  size_t size = 0;
  char *text = kovrast_report_string(file, &size);
  if (!text) return;  // out of memory
  if (text[size] != 0 || strlen(text) > size) broken("a report string not NUL-ended at its size");
  char *streamed = nullptr;
  size_t streamed_size = 0;
  FILE *out = open_memstream(&streamed, &streamed_size);
  if (out) {
    const int result = kovrast_report_file(file, out);
    fclose(out);
    if (result == 0 && (streamed_size != size || memcmp(streamed, text, size) != 0))
      broken("the report into a stream is not the report as a string");
    free(streamed);
  }
  kovrast_free(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  kovrast_file *file = kovrast_open_memory_capped(data, size, dcc_fuzz_memory_cap);
  if (!file) return 0;  // out of memory
  const int status = kovrast_status(file);
  const char *error = kovrast_error(file);
  if (status < KOVRAST_OK || status > KOVRAST_OUT_OF_MEMORY) broken("a status out of its range");
  if ((status != KOVRAST_OK) != (kovrast_failed(file) == 1)) broken("a status that disagrees with kovrast_failed");
  if ((status != KOVRAST_OK) != (error[0] != 0)) broken("a failure without its text, or a text without a failure");
  if (!kovrast_status_text(status)[0]) broken("a status without a text");

  const int dirs = kovrast_directions(file), frames = kovrast_frames_per_direction(file);
  if (dirs < 0 || dirs > 32 || frames < 0 || frames > 256) broken("counts beyond the record");
  dcc_file_facts header;
  if (kovrast_file_facts(file, &header) == 0 && (header.directions != dirs || (header.frames_per_dir > 0 ? header.frames_per_dir : 0) != frames))
    broken("file facts that disagree with the counts");
  for (int d : {-1, dirs, 32, -2147483647 - 1}) {
    if (!zero_box(kovrast_direction_box(file, d))) broken("a direction box out of range", d);
    dcc_direction_facts facts;
    if (kovrast_direction_facts(file, d, &facts) != -1) broken("direction facts out of range", d);
    for (int f : {0, -1, frames}) check_out_of_range(file, d, f);
  }
  for (int d = 0; d < dirs; ++d) {
    const kovrast_box dir = kovrast_direction_box(file, d);
    for (int f : {-1, frames, 256}) check_out_of_range(file, d, f);
    for (int f = 0; f < frames; ++f) check_frame(file, d, f, frames, dir);
  }
  check_reports(file);
  kovrast_close(file);
  return 0;
}

#endif
