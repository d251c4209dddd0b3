// Release of the decoder record (dcc_record.h): frees whatever is set, in any
// state of decoding, each block as dcc_allocation.h made it.
#include <allegro.h>

#include <cstdint>
#include <cstdlib>

#include "dcc_allocation.h"
#include "dcc_record.h"

static void dcc_free_cells(dcc_cell_rec *&cells) {
  free(cells);
  cells = nullptr;
}

void dcc_release_direction(dcc_file_rec *record, int d) {
  for (int f = 0; f < record->frames_per_dir; ++f) {
    dcc_frame_rec *frame = &record->frame[d][f];
    free(frame->optional_byte_data);
    frame->optional_byte_data = nullptr;
    frame->cell = nullptr;  // a part of the direction's frame_cells
    if (frame->bmp) destroy_bitmap(frame->bmp);
    frame->bmp = nullptr;
  }
  dcc_direction_rec *dir = &record->direction[d];
  dcc_free_frame_copies(record, d);  // after the frames' bitmaps over it; before the grids, taken before them
  free(dir->pixel_buffer);
  dir->pixel_buffer = nullptr;
  dcc_free_cells(dir->buffer_ptr);
  dcc_free_cell_block(record, dir->frame_cells, dir->nb_frame_cells);
  dir->frame_cells = nullptr;
  dir->nb_frame_cells = dir->nb_frame_cells_used = 0;
  if (dir->bmp) destroy_bitmap(dir->bmp);
  dir->bmp = nullptr;
  dir->budget_bytes = dir->budget_arena_bytes = 0;
  dir->headers_done = false;
}

void dcc_release(dcc_file_rec *record) {
  if (!record) return;
  free(record->buffer);
  record->buffer = nullptr;
  for (int d = 0; d < record->directions; ++d) dcc_release_direction(record, d);
  dcc_arena_free(record);
  free(record);
}
