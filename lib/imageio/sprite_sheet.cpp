/*
 * Composes all frames into one indexed picture: it takes the cell places from the sheet layout,
 * draws the grid lines, then copies each frame to its cell's top-left corner.
 */
#include "sprite_sheet.h"

#include <algorithm>
#include <cstring>

uint8_t sheet_grid_index(const palette8 &palette) {
  const int grey = SHEET_GRID_GREY;
  int best = 1;
  // -1 marks that no colour has been measured yet; on equal distances the lowest index wins.
  long best_distance = -1;
  for (int i = 1; i < 256; ++i) {
    const long dr = palette[i].r - grey, dg = palette[i].g - grey, db = palette[i].b - grey;
    const long distance = dr * dr + dg * dg + db * db;
    if (best_distance < 0 || distance < best_distance) best = i, best_distance = distance;
  }
  return static_cast<uint8_t>(best);
}

indexed_image compose_sheet(const std::vector<std::vector<indexed_image>> &directions, uint8_t grid_index) {
  const sheet_layout layout = lay_out_sheet(sheet_rows(directions));
  if (layout.empty()) return indexed_image();
  indexed_image sheet(static_cast<int32_t>(layout.width()), static_cast<int32_t>(layout.height()));
  // The step from one grid line to the next: cells 10 wide with a grid of 1 give 11, so three
  // columns make a sheet 34 wide with lines at x 0, 11, 22 and 33.
  const int32_t g = sheet_layout::grid, cw = layout.cell_width + g, ch = layout.cell_height + g;
  for (int32_t y = 0; y < sheet.height; ++y) {
    uint8_t *row = &sheet.at(0, y);
    if (y % ch < g) {
      std::memset(row, grid_index, static_cast<size_t>(sheet.width));
    } else {
      for (int32_t x = 0; x < sheet.width; x += cw) std::memset(row + x, grid_index, static_cast<size_t>(g));
    }
  }
  for (size_t d = 0; d < directions.size(); ++d)
    for (size_t f = 0; f < directions[d].size(); ++f) {
      const indexed_image &frame = directions[d][f];
      const int32_t x0 = layout.x(static_cast<int32_t>(f)), y0 = layout.y(static_cast<int32_t>(d));
      // A frame of height 0 copies nothing, leaving its cell as it was.
      for (int32_t y = 0; y < frame.height; ++y)
        std::memcpy(&sheet.at(x0, y0 + y), &frame.pixels[static_cast<size_t>(y) * frame.width],
                    static_cast<size_t>(frame.width));
    }
  return sheet;
}
