// The layouts of a sheet of an animation's frames, each told once here.
//
// sheet_layout, the contact sheet for people (the example's, the Python
// module's): one row per direction, frames in order, each in a cell of the
// largest frame's size, with a grid SHEET_GRID pixels wide between and
// around the cells.
//
// packed_sheet, the sheet for engines (kovrast-batch's sheet.png and
// sheet.json, the page's export): each frame trimmed to the box of its
// non-zero pixels; a direction's cells in order left to right from the start
// of a row, wrapping onto further rows before a row grows wider than a
// limit, and onto further pages before a page grows higher than it; a
// direction that fits on one page but not in what is left of the current
// one starts a page of its own, so that its animation lies on one page;
// `padding` transparent pixels between and around the cells, plus `extrude`
// pixels on every side of each cell where its edge pixels are repeated
// outward; a row is as high as its highest cell.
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

// A frame's place in a packed sheet.
struct sheet_cell {
  bool present = false;           // whether the frame is in the sheet
  int32_t page = 0;               // the page it lies on, from 0
  int64_t x = 0, y = 0;           // its trimmed pixels' top-left corner in its page
  int32_t width = 0, height = 0;  // the box of its non-zero pixels; 1 x 1 when it has none
  int32_t left = 0, top = 0;      // that box's place in the frame
  int32_t frame_width = 0, frame_height = 0;  // the whole frame's size
  bool trimmed() const { return width != frame_width || height != frame_height; }
};

constexpr int32_t SHEET_MAX_SIZE = 4096;  // the widest sheet row, by default

struct sheet_spacing {
  int32_t padding = 1;  // transparent pixels between and around the cells
  int32_t extrude = 0;  // edge pixels repeated outward around each cell
  int32_t max_size = SHEET_MAX_SIZE;  // a row of cells wraps before it grows wider; no cell is larger
  bool paged = true;  // a page ends before it grows higher than max_size; else one page however high
};

// The trimmed box of one frame, as pack_sheet takes it.
struct frame_trim {
  bool present = false;
  int32_t left = 0, top = 0, width = 0, height = 0;  // 1 x 1 at 0, 0 for a frame without non-zero pixels
  int32_t frame_width = 0, frame_height = 0;
};

struct sheet_page {
  int64_t width = 0, height = 0;
};

struct packed_sheet {
  std::vector<sheet_page> pages;               // none when no frame is present
  std::vector<std::vector<sheet_cell>> cells;  // cells[d][f], frame f of direction d
  // The first frame whose cell, padded on both sides, is wider or higher
  // than max_size: the sheet cannot hold it (-1 when none).
  int32_t oversized_direction = -1, oversized_frame = -1;
  bool empty() const { return pages.empty(); }
};

// Lays out `trims[d][f]` in order; the sheet has no pages when no frame is
// present, and when a frame is oversized.
packed_sheet pack_sheet(const std::vector<std::vector<frame_trim>> &trims, const sheet_spacing &spacing);

#endif
