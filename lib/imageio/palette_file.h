// The palette file, act1.dat, read (dcc_palette.h gives its layout and its
// colours).
#ifndef KOVRAST_IMAGEIO_PALETTE_FILE_H
#define KOVRAST_IMAGEIO_PALETTE_FILE_H

#include <string>

#include "image.h"
#include "pack_error.h"

// Reads the palette at `path`, a regular file opened without blocking. A
// file shorter than 768 bytes gives 0 for every component past its end, as
// kovrast reads it. False, with a pack_fault::loader error whose text names
// the file, when it cannot be opened or read, or is not a regular file.
bool read_palette_file(const std::string &path, palette8 *palette, pack_error *error);

#endif
