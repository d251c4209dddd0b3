// A contact sheet: every frame of an animation in one picture, one row per
// direction, frames in order, each in a cell of the largest frame's size, on
// a transparent background with a thin opaque grid between the cells.
#ifndef KOVRAST_IMAGEIO_CONTACT_SHEET_H
#define KOVRAST_IMAGEIO_CONTACT_SHEET_H

#include <vector>

#include "image.h"

constexpr int CONTACT_SHEET_GRID = 1;  // pixels of grid between and around cells
constexpr uint8_t CONTACT_SHEET_GRID_GREY = 128;

// directions[d][f] is frame f of direction d, in palette indexes; index 0 is
// transparent, every other index takes its palette colour, opaque. An empty
// animation gives an empty image.
rgba_image make_contact_sheet(const std::vector<std::vector<indexed_image>> &directions, const palette8 &palette);

#endif
