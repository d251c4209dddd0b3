// Seeded random animations that the decoder draws partly by carrying cells
// over: the frames are made by following the decoder (its direction bitmap and
// the cell last drawn in each buffer cell) and, at random, taking a cell's
// pixels from where the decoder would carry them. Frame boxes move by single
// pixels and by grid steps, grow and shrink, so that cells of five pixels
// reach into the next buffer cell and a carried cell can hold the pixels of
// several earlier cells: up to 25 colours. A few frames have no pixels.
// Every frame of such a file is drawable exactly, by the writer and by any
// packing that carries what carrying reproduces.
#ifndef KOVRAST_DCC_FIXTURE_CARRIED_H
#define KOVRAST_DCC_FIXTURE_CARRIED_H

#include <cstdint>

#include "dcc_encoder.h"

struct dcc_fixture_carried_options {
  int max_directions = 2;
  int max_frames = 16;
  int max_side = 24;        // frame width and height up to this
  int carry_percent = 70;   // of the cells that the decoder could carry over
};

// A direction without the equal_cell stream (compression_flag 0 or 1, one in
// five) carries nothing and keeps to four colours a cell.
dcc_enc_file dcc_fixture_carried_animation(uint32_t seed, const dcc_fixture_carried_options &options);

#endif
