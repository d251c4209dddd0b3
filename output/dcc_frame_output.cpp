// Frame image output.
//
// The palette file "act1.dat", in the working directory, is read anew for each
// frame: its first 768 bytes are 256 entries of blue, green, red, 8 bits each,
// which become the library's 6-bit components (each byte shifted right by 2).
// Components past the end of a shorter file are 0.
//
// The image is "d%02i-f%03i.pcx" in the working directory, 8 bits per pixel, of
// the direction box's size, written by the library's PCX writer. An image of
// width or height 0 has no valid PCX form (the format stores the last column
// and row), so such a frame is kept in the record but written to no file.
#include "dcc_frame_output.h"

#include <allegro.h>

#include <cstdio>

#include "dcc_error.h"

void dcc_frame_file_name(int d, int f, char name[16]) { snprintf(name, 16, "d%02i-f%03i.pcx", d, f); }

bool dcc_read_palette(RGB *palette) {
  FILE *in = fopen("act1.dat", "rb");
  if (!in) return false;
  unsigned char bytes[768] = {};
  size_t got = fread(bytes, 1, sizeof bytes, in);
  (void)got;  // what a short file lacks stays 0
  fclose(in);
  for (int i = 0; i < DCC_PALETTE_SIZE; ++i) {
    palette[i].b = static_cast<unsigned char>(bytes[3 * i] >> 2);
    palette[i].g = static_cast<unsigned char>(bytes[3 * i + 1] >> 2);
    palette[i].r = static_cast<unsigned char>(bytes[3 * i + 2] >> 2);
    palette[i].filler = 0;
  }
  return true;
}

int dcc_save_frame(dcc_file_rec *record, int d, int f, BITMAP *frame_bmp) {
  dcc_frame_rec *frame = &record->frame[d][f];
  frame->bmp = create_bitmap(frame_bmp->w, frame_bmp->h);
  if (!frame->bmp) {
    dcc_error_set("dcc_save_frame() : can't create final frame bitmap of %i * %i pixels\n", frame_bmp->w,
                  frame_bmp->h);
    return 1;
  }
  blit(frame_bmp, frame->bmp, 0, 0, 0, 0, frame_bmp->w, frame_bmp->h);

  PALETTE palette;
  if (!dcc_read_palette(palette)) return 1;
  if (frame_bmp->w == 0 || frame_bmp->h == 0) return 0;

  char name[16];
  dcc_frame_file_name(d, f, name);
  save_pcx(name, frame_bmp, palette);  // a failed write does not fail the frame
  return 0;
}
