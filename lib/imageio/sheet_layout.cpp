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

namespace {

// Where the cells of a sheet go, one after the other.
struct sheet_cursor {
  int64_t pad, ext, max;
  bool paged;
  int64_t x = 0, y = 0, row_height = 0, widest = 0;
  bool page_used = false;  // whether a cell lies on the current page

  void start_row() { x = pad, y += row_height + pad, row_height = 0; }
  // Where a cell of w x h pixels with its extrusion goes: on a new row when
  // it would make the row too wide, on a new page when it would make the
  // page too high; false when it needs a new page.
  bool place(int64_t w, int64_t h) {
    if (x > pad && x + w + pad > max) start_row();
    return !(paged && page_used && y + h + pad > max);
  }
  void advance(int64_t w, int64_t h) {
    x += w + pad;
    widest = std::max(widest, x);
    row_height = std::max(row_height, h);
    page_used = true;
  }
};

// Whether the present cells of `frames`, from `at` on, end on its page.
bool fits_on_page(sheet_cursor at, const std::vector<frame_trim> &frames) {
  for (const frame_trim &t : frames) {
    if (!t.present) continue;
    const int64_t w = t.width + 2 * at.ext, h = t.height + 2 * at.ext;
    if (!at.place(w, h)) return false;
    at.advance(w, h);
  }
  return true;
}

}  // namespace

packed_sheet pack_sheet(const std::vector<std::vector<frame_trim>> &trims, const sheet_spacing &spacing) {
  packed_sheet sheet;
  sheet_cursor at{spacing.padding, spacing.extrude, spacing.max_size, spacing.paged};
  at.x = at.y = at.pad;
  const auto end_page = [&] {
    // The last row's padding below it; a row begun but empty is none.
    sheet.pages.push_back({at.widest, at.row_height > 0 ? at.y + at.row_height + at.pad : at.y});
    at.x = at.y = at.pad, at.row_height = at.widest = 0, at.page_used = false;
  };
  for (const auto &frames : trims) {
    sheet.cells.emplace_back();
    for (const frame_trim &t : frames) {
      if (!t.present) continue;
      if (t.width + 2 * at.ext + 2 * at.pad > at.max || t.height + 2 * at.ext + 2 * at.pad > at.max) {
        sheet.oversized_direction = static_cast<int32_t>(sheet.cells.size() - 1);
        sheet.oversized_frame = static_cast<int32_t>(&t - frames.data());
        sheet.pages.clear();
        return sheet;
      }
    }
    if (at.x > at.pad) at.start_row();  // each direction on rows of its own
    if (at.page_used && !fits_on_page(at, frames)) {
      sheet_cursor fresh = at;
      fresh.x = fresh.y = fresh.pad, fresh.row_height = fresh.widest = 0, fresh.page_used = false;
      if (fits_on_page(fresh, frames)) end_page();
    }
    for (const frame_trim &t : frames) {
      sheet_cell cell;
      if (t.present) {
        const int64_t w = t.width + 2 * at.ext, h = t.height + 2 * at.ext;
        if (!at.place(w, h)) end_page();
        cell.present = true;
        cell.page = static_cast<int32_t>(sheet.pages.size());
        cell.x = at.x + at.ext, cell.y = at.y + at.ext;
        cell.width = t.width, cell.height = t.height, cell.left = t.left, cell.top = t.top;
        cell.frame_width = t.frame_width, cell.frame_height = t.frame_height;
        at.advance(w, h);
      }
      sheet.cells.back().push_back(cell);
    }
  }
  if (at.page_used) end_page();
  return sheet;
}
