/*
 * Turns frames into indexed pictures, as a contact sheet or as pages of a packed sheet. For the
 * first, compose_sheet derives the layout from the frames itself and draws the grid before the
 * frames. For the second, trim_frames gives the boxes that pack_sheet places, and
 * compose_packed_sheet then draws one page per call. That last step looks frames up by the
 * layout's own indexes, so it needs the same directions and spacing the layout was made from.
 */
#include "sprite_sheet.h"

#include <algorithm>
#include <cstring>

uint8_t sheet_grid_index(const palette8 &palette) {
  const int grey = SHEET_GRID_GREY;
  int best = 1;
  long best_distance = -1;
  for (int i = 1; i < 256; ++i) {
    const long dr = palette[i].r - grey, dg = palette[i].g - grey, db = palette[i].b - grey;
    const long distance = dr * dr + dg * dg + db * db;
    // The strict comparison keeps the lowest index among equally near colours.
    if (best_distance < 0 || distance < best_distance) best = i, best_distance = distance;
  }
  return static_cast<uint8_t>(best);
}

indexed_image compose_sheet(const std::vector<std::vector<indexed_image>> &directions, uint8_t grid_index) {
  const sheet_layout layout = lay_out_sheet(sheet_rows(directions));
  if (layout.empty()) return indexed_image();
  indexed_image sheet(static_cast<int32_t>(layout.width()), static_cast<int32_t>(layout.height()));
  // Steps from one cell to the next, grid included: cells 10 wide with a grid of 1 give cw = 11,
  // so grid columns fall at x = 0, 11, 22 and frames start at 1, 12.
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
      for (int32_t y = 0; y < frame.height; ++y)
        std::memcpy(&sheet.at(x0, y0 + y), &frame.pixels[static_cast<size_t>(y) * frame.width],
                    static_cast<size_t>(frame.width));
    }
  return sheet;
}

std::vector<std::vector<frame_trim>> trim_frames(const std::vector<std::vector<indexed_image>> &directions) {
  std::vector<std::vector<frame_trim>> trims;
  for (const auto &frames : directions) {
    trims.emplace_back();
    for (const indexed_image &f : frames) {
      frame_trim t;
      t.present = f.width > 0 && f.height > 0;
      t.frame_width = f.width, t.frame_height = f.height;
      // An inverted box: the first row with a pixel sets all four sides, and x1 stays -1 when
      // there is none.
      int32_t x0 = f.width, y0 = f.height, x1 = -1, y1 = -1;
      for (int32_t y = 0; y < f.height; ++y) {
        const uint8_t *row = &f.pixels[static_cast<size_t>(y) * f.width];
        int32_t first = 0, last = f.width - 1;
        while (first < f.width && row[first] == 0) ++first;
        // Past this check the row has a non-zero pixel, which is what stops the backward scan
        // below.
        if (first == f.width) continue;
        while (row[last] == 0) --last;
        x0 = std::min(x0, first), x1 = std::max(x1, last), y0 = std::min(y0, y), y1 = y;
      }
      if (x1 < 0) t.width = t.height = 1;  // nothing but index 0: one clear pixel
      else t.left = x0, t.top = y0, t.width = x1 - x0 + 1, t.height = y1 - y0 + 1;
      // An image without area took the 1 x 1 box above; resetting it makes pack_sheet skip it.
      if (!t.present) t = frame_trim();
      trims.back().push_back(t);
    }
  }
  return trims;
}

indexed_image compose_packed_sheet(const std::vector<std::vector<indexed_image>> &directions,
                                   const packed_sheet &layout, const sheet_spacing &spacing, int32_t page) {
  if (page < 0 || static_cast<size_t>(page) >= layout.pages.size()) return indexed_image();
  const sheet_page &size = layout.pages[static_cast<size_t>(page)];
  indexed_image sheet(static_cast<int32_t>(size.width), static_cast<int32_t>(size.height));
  const int32_t e = spacing.extrude;
  for (size_t d = 0; d < layout.cells.size(); ++d)
    for (size_t f = 0; f < layout.cells[d].size(); ++f) {
      const sheet_cell &c = layout.cells[d][f];
      if (!c.present || c.page != page) continue;
      const indexed_image &frame = directions[d][f];
      // pack_sheet already added the extrusion to x and y, so writing from -e stays inside the
      // page.
      const int32_t x0 = static_cast<int32_t>(c.x), y0 = static_cast<int32_t>(c.y);
      // Rows from e above to e below the cell, each the frame's nearest row,
      // each pixel from e left to e right of it the row's nearest pixel.
      for (int32_t y = -e; y < c.height + e; ++y) {
        // With height 3 and e = 2, y runs from -2 to 4 and reads box rows 0, 0, 0, 1, 2, 2, 2.
        const int32_t from_y = c.top + std::clamp(y, 0, c.height - 1);
        const uint8_t *row = &frame.pixels[static_cast<size_t>(from_y) * frame.width + c.left];
        uint8_t *to = &sheet.at(x0, y0 + y);
        std::memcpy(to, row, static_cast<size_t>(c.width));
        if (e > 0) {
          std::memset(to - e, row[0], static_cast<size_t>(e));
          std::memset(to + c.width, row[c.width - 1], static_cast<size_t>(e));
        }
      }
    }
  return sheet;
}
