// A contact sheet: every frame of an animation in one RGBA picture, laid out
// as sheet_layout.h says, on a transparent background with an opaque grey
// grid between the cells.
#ifndef KOVRAST_IMAGEIO_CONTACT_SHEET_H
#define KOVRAST_IMAGEIO_CONTACT_SHEET_H

#include <vector>

#include "image.h"

// directions[d][f] is frame f of direction d, in palette indexes; index 0 is
// transparent, every other index takes its palette colour, opaque. An empty
// animation gives an empty image.
rgba_image make_contact_sheet(const std::vector<std::vector<indexed_image>> &directions, const palette8 &palette);

#endif
