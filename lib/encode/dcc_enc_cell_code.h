// The coding of one frame cell that gets a pixel-buffer entry: its four
// colours against the entry last made at the same buffer cell, and its pixel
// codes.
#ifndef KOVRAST_ENCODE_DCC_ENC_CELL_CODE_H
#define KOVRAST_ENCODE_DCC_ENC_CELL_CODE_H

#include <cstdint>

#include "dcc_bit_writer.h"
#include "dcc_format.h"

// What is written for one entry. Colours are indexes into the direction's
// pixel-values map (the rank of the palette index among those it sets).
struct dcc_enc_cell_code {
  uint8_t val[4] = {0, 0, 0, 0};  // the entry's four colours once the cell is read
  unsigned mask = 15;             // bit k: val[k] is new (always 15 on a first visit)
  int nb_pix = 4;                 // set bits of the mask
  bool raw = false;               // the new colours as raw bytes, else as increments
  uint8_t stored[4] = {0, 0, 0, 0};  // the new colours in the order read
  int nb_stored = 0;              // nb_pix less those left to 0 by an early end
  int code_bits = 2;              // bits per pixel code: 0 (one colour fills the cell), 1 or 2
  uint64_t cost = 0;              // bits in encoding_type, raw_pixel and pixel_code_and_displacment
};

struct dcc_enc_cell_input {
  const uint8_t *prev = nullptr;  // the buffer cell's latest entry, null on a first visit
  const uint8_t *pixels = nullptr;  // w x h colours, row by row
  int32_t w = 0, h = 0;
  bool encoding_streams = false;  // the encoding_type and raw_pixel streams exist
};

// The cheapest lossless coding of the cell. False when the cell holds more
// than four colours (*nb_colours tells how many).
bool dcc_enc_choose_cell_code(const dcc_enc_cell_input &in, dcc_enc_cell_code *out, int *nb_colours);

// The cell's encoding_type bit (when the streams exist and the mask is not 0)
// and its new colours, into raw_pixel or into the increments.
void dcc_enc_write_cell_values(const dcc_enc_cell_code &code, bool encoding_streams,
                               dcc_bit_writer *encoding_type, dcc_bit_writer *raw_pixel,
                               dcc_bit_writer *increments);

// The cell's pixel codes, row by row.
void dcc_enc_write_pixel_codes(const dcc_enc_cell_code &code, const dcc_enc_cell_input &in,
                               dcc_bit_writer *out);

#endif
