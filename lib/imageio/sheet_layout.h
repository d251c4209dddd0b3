// The layout of a sheet of an animation's frames: one row per direction,
// frames in order, each in a cell of the largest frame's size, with a grid
// SHEET_GRID pixels wide between and around the cells.
//
// The layout is told once here: the example's contact sheet and
// kovrast-batch's sheet.png, sheet.json and index page all take the frames'
// places from sheet_layout.
#ifndef KOVRAST_IMAGEIO_SHEET_LAYOUT_H
#define KOVRAST_IMAGEIO_SHEET_LAYOUT_H

#include <cstdint>
#include <vector>

#include "image.h"

constexpr int32_t SHEET_GRID = 1;           // pixels of grid between and around cells
constexpr uint8_t SHEET_GRID_GREY = 128;    // the grid's grey, each of red, green and blue

// One row of the sheet: the frames of a direction, all of its box's size.
struct sheet_row {
  int32_t width = 0, height = 0;  // the direction box; 0 when it has no pixels
  int32_t frames = 0;             // cells of the row; 0 when the box has no pixels
};

struct sheet_layout {
  int32_t cell_width = 0, cell_height = 0, columns = 0, rows = 0;

  static constexpr int32_t grid = SHEET_GRID;
  // Nothing to show: no row has a frame with pixels.
  bool empty() const { return columns == 0 || cell_width == 0 || cell_height == 0; }
  int64_t width() const { return empty() ? 0 : int64_t{columns} * (cell_width + grid) + grid; }
  int64_t height() const { return empty() ? 0 : int64_t{rows} * (cell_height + grid) + grid; }
  // The top-left corner of frame f of direction d.
  int32_t x(int32_t frame) const { return grid + frame * (cell_width + grid); }
  int32_t y(int32_t direction) const { return grid + direction * (cell_height + grid); }
};

sheet_layout lay_out_sheet(const std::vector<sheet_row> &rows);

// The rows of `directions[d][f]`, frame f of direction d (an empty image for
// a frame that has none), as lay_out_sheet takes them.
std::vector<sheet_row> sheet_rows(const std::vector<std::vector<indexed_image>> &directions);

#endif
