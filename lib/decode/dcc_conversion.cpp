#include "dcc_conversion.h"

#include <cstdio>

#include "dcc_decode.h"
#include "dcc_error.h"
#include "dcc_image_files.h"
#include "dcc_loader.h"
#include "dcc_report.h"
#include "dcc_report_lines.h"

int dcc_convert(const char *path, const dcc_conversion_hooks *hooks) {
  // The report is long and printed in small pieces: a large buffer saves
  // write calls.
  static char out_buffer[1 << 16];
  setvbuf(stdout, out_buffer, _IOFBF, sizeof out_buffer);

  dcc_file_rec *record = dcc_disk_load(path);
  if (!record) {
    printf(DCC_LINE_FATAL_LOADING, path, dcc_error);
    if (hooks && hooks->ended) hooks->ended({nullptr, false, 1}, hooks->context);
    return 1;
  }
  if (hooks && hooks->loaded) hooks->loaded(record, hooks->context);
  int status = 0;
  dcc_frame_image_writer = dcc_write_frame_image;
  const bool decoded = dcc_decode_directions(record, 0xFFFFFFFFu) == 0;
  if (!decoded) {
    printf(DCC_LINE_FATAL_DECODING, path, dcc_error);
    fputs(DCC_LINE_AFTER_FATAL, stdout);
    status = 1;
  } else {
    dcc_note_unwritten(record);
  }
  // A run whose report ends with an error text has failed, even where
  // decoding went on (an image that could not be written, a frame copy that
  // could not be made). Without act1.dat no image is written, and no text.
  if (dcc_error[0] != 0) status = 1;
  dcc_print_report(record);
  if (hooks && hooks->ended) hooks->ended({record, decoded, status}, hooks->context);
  dcc_release(record);
  return status;
}
