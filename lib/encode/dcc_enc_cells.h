// Cell planning of one direction: walks the frames and their cells in the
// decoder's order, keeps a model of what the decoder holds (the latest entry of
// every buffer cell, the size and place of the cell last drawn there, and the
// direction bitmap), decides for every cell how it is coded and writes the
// pixel streams.
#ifndef KOVRAST_ENCODE_DCC_ENC_CELLS_H
#define KOVRAST_ENCODE_DCC_ENC_CELLS_H

#include <cstdint>
#include <string>
#include <vector>

#include "dcc_bit_writer.h"
#include "dcc_enc_types.h"

struct dcc_enc_streams {
  dcc_bit_writer equal_cell, pixel_mask, encoding_type, raw_pixel;
  dcc_bit_writer increments, pixel_codes;  // pixel_code_and_displacment, in this order
};

struct dcc_enc_plan_input {
  const dcc_enc_direction *direction = nullptr;
  uint32_t compression_flag = 0;          // the one written, 0 to 3
  int direction_index = 0;                // for messages
  const std::vector<dcc_box_rec> *frame_boxes = nullptr;
  dcc_box_rec box = {};                   // the direction box
  const uint8_t *colour_index = nullptr;  // palette index -> rank in the pixel-values map
};

// Codes every cell of the direction into *streams and counts in *stats how.
// False with the problem when a cell that needs an entry (one not carried
// over) holds more than four colours, or a frame cell falls outside the
// buffer grid.
bool dcc_enc_plan_cells(const dcc_enc_plan_input &in, dcc_enc_streams *streams,
                        dcc_enc_direction_stats *stats, pack_error *problem);

#endif
