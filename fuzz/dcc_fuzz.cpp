// Fuzz target: one input is one DCC file, decoded as the tool decodes it.
//
// The input becomes a record exactly as the loader makes it (a zero-filled
// record owning a copy of the bytes), then every direction is decoded, the
// report printed and the record released. Frame images are written only when
// "act1.dat" is in the working directory, so the target refuses to start in a
// directory that has one: a fuzz run writes nothing.
//
// Besides what the sanitizers catch, the target checks the decoder's own
// contract: a result of 0 or 1, and a message whenever the result is 1.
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

#include "driver/dcc_file_header.h"
#include "driver/dcc_record.h"
#include "output/dcc_report.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  if (FILE *palette = fopen("act1.dat", "rb")) {
    fclose(palette);
    fprintf(stderr, "dcc_fuzz: act1.dat is in the working directory; run where frames are not written\n");
    exit(2);
  }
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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > INT32_MAX) return 0;
  auto *record = static_cast<dcc_file_rec *>(calloc(1, sizeof(dcc_file_rec)));
  record->buffer = static_cast<uint8_t *>(malloc(size > 0 ? size : 1));
  if (size > 0) memcpy(record->buffer, data, size);
  record->size = static_cast<int32_t>(size);

#ifdef DCC_FUZZ_TWO_CALLS
  decode(record, 0x55555555u);
#endif
  decode(record, 0xFFFFFFFFu);
  dcc_print_report(record);
  fflush(stdout);
  dcc_release(record);
  return 0;
}
