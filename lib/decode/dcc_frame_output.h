// Frame output: every finished frame is kept in its frame record, and handed
// to an image writer where one is set. The decoder itself writes no file.
#ifndef KOVRAST_DECODE_DCC_FRAME_OUTPUT_H
#define KOVRAST_DECODE_DCC_FRAME_OUTPUT_H

#include <cstdint>

#include "dcc_record.h"

// What an image writer made of one frame.
enum dcc_image_outcome {
  DCC_IMAGE_WRITTEN = 0,  // the image was written
  DCC_IMAGE_SKIPPED = 1,  // no image is wanted for it (nothing to report)
  DCC_IMAGE_FAILED = 2,   // the image could not be written: counted in the record's tally
};

// The image writer: given each finished frame of direction d (an 8-bit bitmap
// of the direction box's size, the frame's kept copy). Set by the kovrast
// command (cmd/kovrast) before it decodes, to write the frames' image files;
// null everywhere else, so that decoding through the library writes nothing.
using dcc_image_writer = dcc_image_outcome (*)(const dcc_file_rec *record, int d, int f, BITMAP *frame_bmp);
extern dcc_image_writer dcc_frame_image_writer;

// Keeps frame f of direction d, whose cells the direction bitmap holds over
// the w x h pixels at (x, y): its kept copy (the frame record's bmp, of the
// direction bitmap's size) is made with that rectangle and colour 0 around
// it, then handed to the image writer, if any. When the copy can't be made,
// its message is set in dcc_error and the frame is neither kept nor written;
// decoding goes on either way.
void dcc_save_frame(dcc_file_rec *record, int d, int f, int32_t x, int32_t y, int32_t w, int32_t h);

#endif
