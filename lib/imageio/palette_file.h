// The palette file, act1.dat: 256 entries of three bytes, blue, green, red,
// each an 8-bit intensity; no header, bytes past the 768th unused.
#ifndef KOVRAST_COMPANION_PALETTE_FILE_H
#define KOVRAST_COMPANION_PALETTE_FILE_H

#include <string>

#include "image.h"

constexpr int PALETTE_FILE_BYTES = 768;

// Reads the palette at `path`. A file shorter than 768 bytes gives 0 for every
// component past its end, as kovrast reads it. False, with a message naming
// the file in *error, when it cannot be opened or read.
bool read_palette_file(const std::string &path, palette8 *palette, std::string *error);

// The colours of a palette file's first `size` bytes, read the same way.
palette8 palette_from_file_bytes(const unsigned char *bytes, size_t size);

#endif
