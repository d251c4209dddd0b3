// The sprite sheet of a converted file, sheet.png: every frame in one indexed
// picture, one row per direction, frames in order, each in a cell of the
// largest frame's size, with a grid CONTACT_SHEET_GRID pixels wide between
// and around the cells. Index 0 (transparent) fills what no frame covers; the
// grid takes the palette's colour nearest to CONTACT_SHEET_GRID_GREY.
//
// The layout is told once here: the sheet's writer, sheet.json and the index
// page all take the frames' places from sheet_layout.
#ifndef KOVRAST_BATCH_SPRITE_SHEET_H
#define KOVRAST_BATCH_SPRITE_SHEET_H

#include <cstdint>
#include <vector>

#include "contact_sheet.h"
#include "image.h"

// One row of the sheet: the frames of a direction, all of its box's size.
struct sheet_row {
  int32_t width = 0, height = 0;  // the direction box; 0 when it has no pixels
  int32_t frames = 0;             // cells of the row; 0 when the box has no pixels
};

struct sheet_layout {
  int32_t cell_width = 0, cell_height = 0, columns = 0, rows = 0;

  static constexpr int32_t grid = CONTACT_SHEET_GRID;
  // Nothing to show: no row has a frame with pixels.
  bool empty() const { return columns == 0 || cell_width == 0 || cell_height == 0; }
  int64_t width() const { return empty() ? 0 : int64_t{columns} * (cell_width + grid) + grid; }
  int64_t height() const { return empty() ? 0 : int64_t{rows} * (cell_height + grid) + grid; }
  // The top-left corner of frame f of direction d.
  int32_t x(int32_t frame) const { return grid + frame * (cell_width + grid); }
  int32_t y(int32_t direction) const { return grid + direction * (cell_height + grid); }
};

sheet_layout lay_out_sheet(const std::vector<sheet_row> &rows);

// The index that draws the grid: the palette's colour nearest to the grid's
// grey, index 0 (transparent) left out.
uint8_t sheet_grid_index(const palette8 &palette);

// The sheet of `directions[d][f]`, frame f of direction d (an empty image for
// a frame that has none); its size is lay_out_sheet's of the same frames.
indexed_image compose_sheet(const std::vector<std::vector<indexed_image>> &directions, uint8_t grid_index);

// The rows of those frames, as lay_out_sheet takes them.
std::vector<sheet_row> sheet_rows(const std::vector<std::vector<indexed_image>> &directions);

#endif
