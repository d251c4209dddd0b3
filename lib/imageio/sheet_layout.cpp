/*
 * Reduces each direction to the box of its largest width and height, then takes the largest box as
 * the cell of the whole sheet and the longest row as its column count.
 */
#include "sheet_layout.h"

#include <algorithm>

sheet_layout lay_out_sheet(const std::vector<sheet_row> &rows) {
  sheet_layout layout;
  layout.rows = static_cast<int32_t>(rows.size());
  for (const sheet_row &row : rows) {
    layout.columns = std::max(layout.columns, row.frames);
    if (row.frames > 0) {
      layout.cell_width = std::max(layout.cell_width, row.width);
      layout.cell_height = std::max(layout.cell_height, row.height);
    }
  }
  return layout;
}

std::vector<sheet_row> sheet_rows(const std::vector<std::vector<indexed_image>> &directions) {
  std::vector<sheet_row> rows;
  for (const auto &frames : directions) {
    sheet_row row;
    for (const indexed_image &f : frames) {
      row.width = std::max(row.width, f.width);
      row.height = std::max(row.height, f.height);
    }
    // A direction without pixels still gets its row, so that row numbers stay equal to direction
    // numbers.
    if (row.width > 0 && row.height > 0) row.frames = static_cast<int32_t>(frames.size());
    else row.width = row.height = 0;
    rows.push_back(row);
  }
  return rows;
}
