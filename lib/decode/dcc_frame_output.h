#ifndef KOVRAST_DCC_FRAME_OUTPUT_H
#define KOVRAST_DCC_FRAME_OUTPUT_H

#include "dcc_record.h"

struct RGB;  // Allegro palette entry

// Reads the 256 entries of the palette file "act1.dat" of the working
// directory into palette; false when the file does not open.
bool dcc_read_palette(RGB *palette);

// Name of the image file of frame f of direction d: "d%02i-f%03i.pcx".
void dcc_frame_file_name(int d, int f, char name[16]);

// Keeps a copy of the finished frame in frame f's record and writes it as a PCX
// image with the palette of "act1.dat". 0 once handed to the PCX writer, 1
// when the copy could not be created or the palette file did not open.
int dcc_save_frame(dcc_file_rec *record, int d, int f, BITMAP *frame_bmp);

#endif
