// Frame output: every finished frame is kept in its frame record, and handed
// to an image writer where one is set. The decoder itself writes no file.
#ifndef KOVRAST_DCC_FRAME_OUTPUT_H
#define KOVRAST_DCC_FRAME_OUTPUT_H

#include "dcc_record.h"

// What an image writer made of one frame.
enum dcc_image_outcome {
  DCC_IMAGE_WRITTEN = 0,  // the image was written
  DCC_IMAGE_SKIPPED = 1,  // no image is wanted for it (nothing to report)
  DCC_IMAGE_FAILED = 2,   // the image could not be written: counted in the record's tally
};

// The image writer: given each finished frame of direction d (an 8-bit bitmap
// of the direction box's size) after its copy is kept. Set by the kovrast
// command (cmd/kovrast) before it decodes, to write the frames' image files;
// null everywhere else, so that decoding through the library writes nothing.
using dcc_image_writer = dcc_image_outcome (*)(const dcc_file_rec *record, int d, int f, BITMAP *frame_bmp);
extern dcc_image_writer dcc_frame_image_writer;

// Keeps a copy of the finished frame in frame f's record, then hands the
// frame to the image writer, if any. 0 when the copy is kept and the image
// written, failed or not asked for; 1 when the copy could not be created
// (with its message in dcc_error) or the writer skipped the frame.
int dcc_save_frame(dcc_file_rec *record, int d, int f, BITMAP *frame_bmp);

#endif
