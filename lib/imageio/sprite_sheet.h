// The sheets of a converted file's frames, each one indexed picture laid out
// as sheet_layout.h says. Index 0 (transparent) fills what no frame covers.
// The contact sheet's grid takes the palette's colour nearest to
// SHEET_GRID_GREY; the packed sheet for engines has no grid.
#ifndef KOVRAST_IMAGEIO_SPRITE_SHEET_H
#define KOVRAST_IMAGEIO_SPRITE_SHEET_H

#include <cstdint>
#include <vector>

#include "image.h"
#include "sheet_layout.h"

// The index that draws the grid: the palette's colour nearest to the grid's
// grey, index 0 (transparent) left out.
uint8_t sheet_grid_index(const palette8 &palette);

// The sheet of `directions[d][f]`, frame f of direction d (an empty image for
// a frame that has none); its size is lay_out_sheet's of the same frames.
indexed_image compose_sheet(const std::vector<std::vector<indexed_image>> &directions, uint8_t grid_index);

// The trimmed boxes of `directions[d][f]` (an empty image for a frame that
// has none: not present).
std::vector<std::vector<frame_trim>> trim_frames(const std::vector<std::vector<indexed_image>> &directions);

// Page `page` of the packed sheet of the same frames, its size `layout`'s:
// the trimmed pixels of each frame on it at its cell, and `spacing.extrude`
// copies of the cell's edge pixels on every side of it (the corners' pixels
// fill the corners). An empty image for a page the layout lacks.
indexed_image compose_packed_sheet(const std::vector<std::vector<indexed_image>> &directions,
                                   const packed_sheet &layout, const sheet_spacing &spacing, int32_t page = 0);

#endif
