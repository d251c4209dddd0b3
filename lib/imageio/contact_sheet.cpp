#include "contact_sheet.h"

#include <algorithm>

void rgba_image::paste(const rgba_image &from, int32_t x, int32_t y) {
  for (int32_t row = 0; row < from.height; ++row) {
    int32_t ty = y + row;
    if (ty < 0 || ty >= height) continue;
    for (int32_t col = 0; col < from.width; ++col) {
      int32_t tx = x + col;
      if (tx < 0 || tx >= width) continue;
      std::copy_n(from.at(col, row), 4, at(tx, ty));
    }
  }
}

rgba_image make_contact_sheet(const std::vector<std::vector<indexed_image>> &directions, const palette8 &palette) {
  int32_t cell_w = 0, cell_h = 0, columns = 0;
  for (const auto &frames : directions) {
    columns = std::max(columns, static_cast<int32_t>(frames.size()));
    for (const auto &f : frames) {
      cell_w = std::max(cell_w, f.width);
      cell_h = std::max(cell_h, f.height);
    }
  }
  const int32_t rows = static_cast<int32_t>(directions.size());
  if (rows == 0 || columns == 0 || cell_w == 0 || cell_h == 0) return rgba_image();

  const int32_t g = CONTACT_SHEET_GRID;
  rgba_image sheet(columns * (cell_w + g) + g, rows * (cell_h + g) + g);
  const uint8_t grid[4] = {CONTACT_SHEET_GRID_GREY, CONTACT_SHEET_GRID_GREY, CONTACT_SHEET_GRID_GREY, 255};
  for (int32_t y = 0; y < sheet.height; ++y)
    for (int32_t x = 0; x < sheet.width; ++x)
      if (y % (cell_h + g) < g || x % (cell_w + g) < g) std::copy_n(grid, 4, sheet.at(x, y));

  for (int32_t d = 0; d < rows; ++d)
    for (size_t f = 0; f < directions[d].size(); ++f) {
      const indexed_image &frame = directions[d][f];
      const int32_t x0 = static_cast<int32_t>(f) * (cell_w + g) + g, y0 = d * (cell_h + g) + g;
      for (int32_t y = 0; y < frame.height; ++y)
        for (int32_t x = 0; x < frame.width; ++x) {
          uint8_t index = frame.at(x, y);
          if (index == 0) continue;
          uint8_t *p = sheet.at(x0 + x, y0 + y);
          p[0] = palette[index].r, p[1] = palette[index].g, p[2] = palette[index].b, p[3] = 255;
        }
    }
  return sheet;
}
