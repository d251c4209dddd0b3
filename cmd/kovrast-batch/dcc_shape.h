// How many directions and frames a DCC file announces, from its file header.
#ifndef KOVRAST_BATCH_DCC_SHAPE_H
#define KOVRAST_BATCH_DCC_SHAPE_H

#include <string>

struct dcc_shape {
  int directions = 0, frames_per_dir = 0;
};

// Reads the header of the DCC file at `path`, opened as every input is
// (input_file.h: without blocking, a regular file only). False when it
// cannot be read, or announces more directions or frames than can be decoded.
bool read_dcc_shape(const std::string &path, dcc_shape *shape);

#endif
