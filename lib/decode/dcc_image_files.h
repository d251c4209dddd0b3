// kovrast's frame images: each finished frame written as "d%02i-f%03i.pcx" in
// the working directory, drawn with the palette of "act1.dat" there
// (dcc_output_names.h). A conversion (dcc_conversion.h) installs
// dcc_write_frame_image as the decoder's image writer (dcc_frame_output.h)
// before it decodes.
#ifndef KOVRAST_DECODE_DCC_IMAGE_FILES_H
#define KOVRAST_DECODE_DCC_IMAGE_FILES_H

#include <cstddef>

#include "dcc_frame_output.h"
#include "dcc_output_names.h"
#include "dcc_record.h"

struct RGB;  // Allegro palette entry

// Reads the 256 entries of the palette file of the working directory into
// palette; false when the file does not open.
bool dcc_read_palette(RGB *palette);

// Name of the image file of frame f of direction d.
void dcc_frame_file_name(int d, int f, char name[DCC_FRAME_IMAGE_NAME_SIZE]);

// Writes the `size` bytes at `bytes` as the file `name`, whole or not at all: a new name is
// created exclusively and removed when its write fails; a file of that name
// is replaced through a temporary file beside it, renamed over it once
// complete, so that it stays as it was when the write fails. False when the
// file could not be written.
bool dcc_write_whole_file(const char *name, const unsigned char *bytes, size_t size);

// The image writer: frame f of direction d as its PCX file, read anew for
// every frame with the palette of the palette file. Skipped without a palette
// file, and for a frame 0 pixels wide or high (PCX has no form for it).
dcc_image_outcome dcc_write_frame_image(const dcc_file_rec *record, int d, int f, BITMAP *frame_bmp);

// After a decoding that succeeded: the images that could not be written,
// appended to dcc_error, the first named and the others counted on a second
// line. Nothing when every image was written.
void dcc_note_unwritten(const dcc_file_rec *record);

#endif
