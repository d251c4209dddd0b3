#include "dcc_conversion.h"

#include <cstdio>

#include "dcc_decode.h"
#include "dcc_error.h"
#include "dcc_image_files.h"
#include "dcc_loader.h"
#include "dcc_report.h"
#include "dcc_report_lines.h"

int dcc_convert(const char *path, dcc_conversion_hook hook, void *context) {
  // The report is long and printed in small pieces: a large buffer saves
  // write calls.
  static char out_buffer[1 << 16];
  setvbuf(stdout, out_buffer, _IOFBF, sizeof out_buffer);

  dcc_file_rec *record = dcc_disk_load(path);
  if (!record) {
    printf(DCC_LINE_FATAL_LOADING, path, dcc_error);
    if (hook) hook({nullptr, false, 1}, context);
    return 1;
  }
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
  if (hook) hook({record, decoded, status}, context);
  dcc_release(record);
  return status;
}
