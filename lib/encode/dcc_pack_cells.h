// The cells of one direction's frames, made such that the writer can draw
// each of them: walked in the decoder's order (frames, then the cells of each
// frame grid row by row), a cell that the decoder can carry over as it stands
// is left alone, any other of more than DCC_CELL_COLOURS colours is reduced
// (or refused with `exact`).
#ifndef KOVRAST_ENCODE_DCC_PACK_CELLS_H
#define KOVRAST_ENCODE_DCC_PACK_CELLS_H

#include <vector>

#include "colour_reduction.h"
#include "dcc_enc_types.h"
#include "pack_error.h"
#include "pack_summary.h"

struct pack_cells_input {
  int direction = 0;                            // for errors
  dcc_box_rec box = {};                         // the direction box
  std::vector<dcc_enc_frame> *frames = nullptr;  // their pixels, reduced in place
  const std::vector<dcc_box_rec> *frame_boxes = nullptr;  // one a frame, in sprite coordinates
  // The direction is written with the equal_cell stream, without which the
  // decoder draws every cell from an entry.
  bool carry = true;
  bool exact = false;
  const colour_reducer *reducer = nullptr;
};

// Counts the cells and the reductions into *summary. False, with a colours
// error naming the frame and the cell, when `exact` refuses a cell.
bool pack_resolve_cells(const pack_cells_input &in, pack_summary *summary, pack_error *error);

#endif
