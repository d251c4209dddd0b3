/*
 * Draws the frames as one RGBA image, a row per direction and a column per frame: the layout fixes
 * the size, the grid is painted, then the frames' pixels go in through the palette.
 */
#include "contact_sheet.h"

#include <algorithm>

#include "sheet_layout.h"

rgba_image make_contact_sheet(const std::vector<std::vector<indexed_image>> &directions, const palette8 &palette) {
  const sheet_layout layout = lay_out_sheet(sheet_rows(directions));
  if (layout.empty()) return rgba_image();

  // Pitches from one cell to the next, grid line included: with a grid of 1 and cells 10 wide, cw
  // is 11 and columns 0, 11, 22 are grid.
  const int32_t g = sheet_layout::grid, cw = layout.cell_width + g, ch = layout.cell_height + g;
  rgba_image sheet(static_cast<int32_t>(layout.width()), static_cast<int32_t>(layout.height()));
  const uint8_t grid[4] = {SHEET_GRID_GREY, SHEET_GRID_GREY, SHEET_GRID_GREY, 255};
  for (int32_t y = 0; y < sheet.height; ++y)
    for (int32_t x = 0; x < sheet.width; ++x)
      if (y % ch < g || x % cw < g) std::copy_n(grid, 4, sheet.at(x, y));

  for (size_t d = 0; d < directions.size(); ++d)
    for (size_t f = 0; f < directions[d].size(); ++f) {
      const indexed_image &frame = directions[d][f];
      const int32_t x0 = layout.x(static_cast<int32_t>(f)), y0 = layout.y(static_cast<int32_t>(d));
      for (int32_t y = 0; y < frame.height; ++y)
        for (int32_t x = 0; x < frame.width; ++x) {
          uint8_t index = frame.at(x, y);
          // Index 0 is left undrawn, so palette[0] never shows and the sheet's own pixel stays.
          if (index == 0) continue;
          uint8_t *p = sheet.at(x0 + x, y0 + y);
          p[0] = palette[index].r, p[1] = palette[index].g, p[2] = palette[index].b, p[3] = 255;
        }
    }
  return sheet;
}
