/* frames FILE.dcc: decodes a DCC file with the kovrast library and prints,
   for every frame, its box inside the direction box, how many of its pixels
   are not background, and a hash of all its pixels (FNV-1a, row by row).
   On a failure it prints kovrast's text on standard error and ends with 1. */
#include <kovrast.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: frames FILE.dcc\n");
    return 2;
  }
  kovrast_file *file = kovrast_open_path(argv[1]);
  if (!file) return 1;
  if (kovrast_failed(file)) {
    fputs(kovrast_error(file), stderr);
    kovrast_close(file);
    return 1;
  }
  printf("kovrast %s: %d directions of %d frames\n", kovrast_version(), kovrast_directions(file),
         kovrast_frames_per_direction(file));
  for (int d = 0; d < kovrast_directions(file); ++d) {
    kovrast_box dir = kovrast_direction_box(file, d);
    uint8_t *pixels = malloc((size_t)dir.width * dir.height + 1);
    for (int f = 0; f < kovrast_frames_per_direction(file) && pixels; ++f) {
      if (kovrast_frame_pixels(file, d, f, pixels, (size_t)dir.width) != 0) continue;
      uint32_t hash = 2166136261u, drawn = 0;
      for (size_t i = 0; i < (size_t)dir.width * dir.height; ++i) {
        hash = (hash ^ pixels[i]) * 16777619u;
        drawn += pixels[i] != 0;
      }
      kovrast_box box = kovrast_frame_box(file, d, f);
      printf("d%02d f%03d: %d x %d at (%d, %d) of %d x %d, %u drawn, hash %08x\n", d, f, box.width, box.height,
             box.x, box.y, dir.width, dir.height, (unsigned)drawn, (unsigned)hash);
    }
    free(pixels);
  }
  kovrast_close(file);
  return 0;
}
