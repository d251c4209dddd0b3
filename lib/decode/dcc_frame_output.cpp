// Frame output: the copy of every finished frame that the record keeps, and
// the hand-over to the image writer. The copy is a bitmap of the direction
// box's size, owned by the frame record and destroyed with it; it is made on
// the first line of dcc_save_frame, the one place that decides where it lives.
#include "dcc_frame_output.h"

#include <allegro.h>

#include "dcc_error.h"

dcc_image_writer dcc_frame_image_writer = nullptr;

namespace {

// The images that the writer could not write: the first is named by the
// caller that reports them, the others counted.
void dcc_count_unwritten(dcc_file_rec *record, int d, int f) {
  dcc_unwritten_tally *tally = &record->unwritten;
  if (tally->count++ == 0) {
    tally->first_direction = d;
    tally->first_frame = f;
  }
}

}  // namespace

int dcc_save_frame(dcc_file_rec *record, int d, int f, BITMAP *frame_bmp) {
  dcc_frame_rec *frame = &record->frame[d][f];
  frame->bmp = dcc_new_frame_copy(record, d, frame_bmp->w, frame_bmp->h);
  if (!frame->bmp) {
    dcc_error_set("dcc_save_frame() : can't create final frame bitmap of %i * %i pixels\n", frame_bmp->w,
                  frame_bmp->h);
    return 1;
  }
  blit(frame_bmp, frame->bmp, 0, 0, 0, 0, frame_bmp->w, frame_bmp->h);

  if (!dcc_frame_image_writer) return 0;
  switch (dcc_frame_image_writer(record, d, f, frame_bmp)) {
    case DCC_IMAGE_WRITTEN:
      return 0;
    case DCC_IMAGE_SKIPPED:
      return 1;
    case DCC_IMAGE_FAILED:
      // A frame whose image is not written still counts as made: decoding goes on.
      dcc_count_unwritten(record, d, f);
      return 0;
  }
  return 0;
}
