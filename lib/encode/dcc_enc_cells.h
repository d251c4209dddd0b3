// Cell planning of one direction: walks the frames and their cells in the
// decoder's order, keeps a model of what the decoder holds (the latest entry of
// every buffer cell, the size and place of the cell last drawn there, and the
// direction bitmap), decides for every cell how it is coded and writes the
// pixel streams.
#ifndef KOVRAST_DCC_ENC_CELLS_H
#define KOVRAST_DCC_ENC_CELLS_H

#include <cstdint>
#include <string>
#include <vector>

#include "dcc_bit_writer.h"
#include "dcc_encoder.h"

struct dcc_enc_streams {
  dcc_bit_writer equal_cell, pixel_mask, encoding_type, raw_pixel;
  dcc_bit_writer increments, pixel_codes;  // pixel_code_and_displacment, in this order
};

struct dcc_enc_plan_input {
  const dcc_enc_direction *direction = nullptr;
  int direction_index = 0;                // for messages
  const std::vector<dcc_enc_box> *frame_boxes = nullptr;
  dcc_enc_box box;                        // the direction box
  const uint8_t *colour_index = nullptr;  // palette index -> rank in the pixel-values map
};

// Codes every cell of the direction into *streams and counts in *stats how.
// False with the problem when a cell that needs an entry (one not carried
// over) holds more than four colours, or a frame cell falls outside the
// buffer grid.
bool dcc_enc_plan_cells(const dcc_enc_plan_input &in, dcc_enc_streams *streams,
                        dcc_enc_direction_stats *stats, dcc_enc_problem *problem);

#endif
