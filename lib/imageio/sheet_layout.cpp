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
    if (row.width > 0 && row.height > 0) row.frames = static_cast<int32_t>(frames.size());
    else row.width = row.height = 0;
    rows.push_back(row);
  }
  return rows;
}

packed_sheet pack_sheet(const std::vector<std::vector<frame_trim>> &trims, const sheet_spacing &spacing) {
  packed_sheet sheet;
  const int64_t pad = spacing.padding, ext = spacing.extrude;
  int64_t x = pad, y = pad, row_height = 0, widest = 0;
  bool any = false;
  for (const auto &frames : trims) {
    sheet.cells.emplace_back();
    if (x > pad) x = pad, y += row_height + pad, row_height = 0;  // each direction on rows of its own
    for (const frame_trim &t : frames) {
      sheet_cell cell;
      if (t.present) {
        const int64_t w = t.width + 2 * ext, h = t.height + 2 * ext;
        if (w + 2 * pad > spacing.max_size || h + 2 * pad > spacing.max_size) {
          sheet.oversized_direction = static_cast<int32_t>(sheet.cells.size() - 1);
          sheet.oversized_frame = static_cast<int32_t>(sheet.cells.back().size());
          sheet.width = sheet.height = 0;
          return sheet;
        }
        if (x > pad && x + w + pad > spacing.max_size) x = pad, y += row_height + pad, row_height = 0;
        cell.present = true;
        cell.x = x + ext, cell.y = y + ext;
        cell.width = t.width, cell.height = t.height, cell.left = t.left, cell.top = t.top;
        cell.frame_width = t.frame_width, cell.frame_height = t.frame_height;
        x += w + pad;
        widest = std::max(widest, x);
        row_height = std::max(row_height, h);
        any = true;
      }
      sheet.cells.back().push_back(cell);
    }
  }
  if (any) sheet.width = widest, sheet.height = y + row_height + pad;
  return sheet;
}
