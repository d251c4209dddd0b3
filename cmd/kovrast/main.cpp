// kovrast <file.dcc>: decodes every frame of every direction of one DCC file
// into "d%02i-f%03i.pcx" images in the working directory and prints the
// structure report. Everything goes to standard output.
//
// A shell over the decoding library (the loader, the decoder entry, the
// report), whose decoder it gives the image writer of image_files.h.
#define ALLEGRO_NO_MAGIC_MAIN
#include <allegro.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dcc_decode.h"
#include "dcc_loader.h"
#include "dcc_report.h"
#include "dcc_report_lines.h"
#include "image_files.h"

// Ends the run with `status`, unless what was printed could not all be
// written: then the one place left to say so is standard error, and the run
// fails.
static int dcc_finish(int status) {
  if (fflush(stdout) != 0 || ferror(stdout) || fclose(stdout) != 0) {
    fprintf(stderr, DCC_LINE_FATAL_OUTPUT, strerror(errno));
    return 1;
  }
  return status;
}

int main(int argc, char **argv) {
  if (argc != 2) {
    fputs(DCC_LINE_USAGE, stdout);
    return dcc_finish(0);
  }
  const char *path = argv[1];

  // Memory bitmaps and the PCX writer are all the tool uses: the system driver
  // that opens no display works on every machine and prints nothing.
  if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) {
    printf(DCC_LINE_FATAL_START, allegro_error);
    return dcc_finish(1);
  }

  // The report is long and printed in small pieces: a large buffer saves
  // write calls.
  static char out_buffer[1 << 16];
  setvbuf(stdout, out_buffer, _IOFBF, sizeof out_buffer);

  dcc_file_rec *record = dcc_disk_load(path);
  if (!record) {
    printf(DCC_LINE_FATAL_LOADING, path, dcc_error);
    return dcc_finish(1);
  }
  int status = 0;
  dcc_frame_image_writer = dcc_write_frame_image;
  if (dcc_decode_directions(record, 0xFFFFFFFFu)) {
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
  dcc_release(record);
  return dcc_finish(status);
}
