// PCX images, read with the graphics library's own reader (Allegro's load_pcx).
#ifndef KOVRAST_COMPANION_PCX_FILE_H
#define KOVRAST_COMPANION_PCX_FILE_H

#include <string>

#include "image.h"

// Starts the graphics library without a display, once per process; false with
// the library's message in *error when it does not start.
bool start_graphics(std::string *error);

// Reads an 8-bit PCX image: its indexes and its palette, whose components are
// the 6-bit values (0 to 63) that PCX files of this kind carry. False, with a
// message naming the file, when it cannot be read or is not 8-bit.
bool read_pcx(const std::string &path, indexed_image *image, palette8 *palette6, std::string *error);

#endif
