// kovrast <file.dcc>: decodes every frame of every direction of one DCC file
// into "d%02i-f%03i.pcx" images in the working directory and prints the
// structure report. Everything goes to standard output.
//
// A shell over the decoding library's conversion (dcc_conversion.h), which
// kovrast-batch runs too.
#define ALLEGRO_NO_MAGIC_MAIN
#include <allegro.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dcc_conversion.h"
#include "dcc_report_lines.h"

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

  return dcc_finish(dcc_convert(path, nullptr));
}
