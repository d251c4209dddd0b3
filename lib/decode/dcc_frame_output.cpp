// Frame output: the copy of every finished frame that the record keeps, and
// the hand-over to the image writer. The copy is a bitmap of the direction
// box's size, owned by the frame record and destroyed with it; each frame is
// built in its copy, which the writer is then given.
#include "dcc_frame_output.h"

#include <allegro.h>

#include "dcc_allocation.h"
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

void dcc_save_frame(dcc_file_rec *record, int d, int f, int32_t x, int32_t y, int32_t w, int32_t h) {
  BITMAP *direction = record->direction[d].bmp;
  dcc_frame_rec *frame = &record->frame[d][f];
  frame->bmp = dcc_new_frame_copy(record, d, direction->w, direction->h);
  if (!frame->bmp) {
    record->failure = DCC_FAILURE_MEMORY;
    dcc_error_set("dcc_save_frame() : can't create final frame bitmap of %i * %i pixels\n", direction->w,
                  direction->h);
    return;
  }
  // The copy's memory is fresh: what the frame's rectangle does not cover is
  // cleared.
  if (w != direction->w || h != direction->h) clear_bitmap(frame->bmp);
  blit(direction, frame->bmp, x, y, x, y, w, h);

  if (dcc_frame_image_writer && dcc_frame_image_writer(record, d, f, frame->bmp) == DCC_IMAGE_FAILED)
    dcc_count_unwritten(record, d, f);  // a frame whose image is not written still counts as made
}
