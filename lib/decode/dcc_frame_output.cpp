// Frame output: the copy of every finished frame that the record keeps, and
// the hand-over to the image writer. The copy is a bitmap of the direction
// box's size, owned by the frame record and destroyed with it; each frame is
// built in its copy, which the writer is then given.
#include "dcc_frame_output.h"

#include <allegro.h>

#include <algorithm>
#include <cstring>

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
  // The copy's memory is fresh: it is written whole, each row once, the
  // frame's rectangle from the direction bitmap and colour 0 around it.
  // The rectangle is held to the bitmap, as a blit would clip it.
  BITMAP *copy = frame->bmp;
  const int32_t side = direction->w;
  const int32_t left = std::clamp(x, 0, side), right = std::clamp(x + w, left, side);
  const int32_t top = std::clamp(y, 0, direction->h), bottom = std::clamp(y + h, top, direction->h);
  const int32_t rows = direction->h;
  if (rows > 0 && copy->line[rows - 1] == copy->line[0] + int64_t{rows - 1} * side && right > left) {
    // Rows one after the other (the copies' blocks are): the colour 0 from
    // the end of one row's rectangle to the start of the next is one run.
    uint8_t *const pixels = copy->line[0];
    int64_t zero_from = 0;
    if (left == 0 && right == side &&
        direction->line[bottom - 1] == direction->line[top] + int64_t{bottom - 1 - top} * side) {
      // Whole rows, one after the other in both bitmaps: one block.
      zero_from = int64_t{top} * side;
      memset(pixels, 0, static_cast<size_t>(zero_from));
      memcpy(pixels + zero_from, direction->line[top], static_cast<size_t>(int64_t{bottom - top} * side));
      zero_from = int64_t{bottom} * side;
    } else {
      for (int32_t row = top; row < bottom; ++row) {
        const int64_t at = int64_t{row} * side + left;
        memset(pixels + zero_from, 0, static_cast<size_t>(at - zero_from));
        memcpy(pixels + at, direction->line[row] + left, static_cast<size_t>(right - left));
        zero_from = at + (right - left);
      }
    }
    if (zero_from < int64_t{rows} * side) memset(pixels + zero_from, 0, static_cast<size_t>(int64_t{rows} * side - zero_from));
  } else {
    for (int32_t row = 0; row < rows; ++row) {
      uint8_t *to = copy->line[row];
      if (row < top || row >= bottom) {
        memset(to, 0, static_cast<size_t>(side));
        continue;
      }
      memset(to, 0, static_cast<size_t>(left));
      memcpy(to + left, direction->line[row] + left, static_cast<size_t>(right - left));
      memset(to + right, 0, static_cast<size_t>(side - right));
    }
  }

  if (dcc_frame_image_writer && dcc_frame_image_writer(record, d, f, frame->bmp) == DCC_IMAGE_FAILED)
    dcc_count_unwritten(record, d, f);  // a frame whose image is not written still counts as made
}
