// The palette file, act1.dat: 256 entries of three bytes, blue, green, red,
// each an 8-bit intensity; no header, bytes past the 768th unused.
#ifndef KOVRAST_IMAGEIO_PALETTE_FILE_H
#define KOVRAST_IMAGEIO_PALETTE_FILE_H

#include <cstdint>
#include <string>
#include <vector>

#include "image.h"

constexpr int PALETTE_FILE_BYTES = 768;

// Reads the palette at `path`, a regular file opened without blocking. A
// file shorter than 768 bytes gives 0 for every component past its end, as
// kovrast reads it. False, with a message naming the file in *error, when it
// cannot be opened or read, or is not a regular file.
bool read_palette_file(const std::string &path, palette8 *palette, std::string *error);

// The palette that the first bytes of a palette file give, as read_palette_file
// takes them (0 past their end).
palette8 palette_from_bytes(std::vector<uint8_t> bytes);

#endif
