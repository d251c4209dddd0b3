// What the example's frame editor draws and writes beside the project's own
// images: a contact sheet (every frame of an animation in one RGBA picture,
// laid out as sheet_layout.h says, on a transparent background with an opaque
// grey grid between the cells), RGBA pictures pasted side by side, and 8-bit
// RGBA PNG files.
#ifndef KOVRAST_EXAMPLES_CONTACT_SHEET_H
#define KOVRAST_EXAMPLES_CONTACT_SHEET_H

#include <string>
#include <vector>

#include "image.h"

// directions[d][f] is frame f of direction d, in palette indexes; index 0 is
// transparent, every other index takes its palette colour, opaque. An empty
// animation gives an empty image.
rgba_image make_contact_sheet(const std::vector<std::vector<indexed_image>> &directions, const palette8 &palette);

// Copies `from` into *to with its top-left corner at (x, y), clipped to *to.
void paste(const rgba_image &from, int32_t x, int32_t y, rgba_image *to);

// Writes an 8-bit RGBA PNG, whole or not at all (atomic_file). False with a
// message naming the file.
bool write_png_rgba(const std::string &path, const rgba_image &image, std::string *error);

#endif
