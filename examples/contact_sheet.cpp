/*
 * Turns palette-indexed animation frames into one RGBA picture, and RGBA pictures into PNG files.
 * A sheet is measured first, then its grid is painted, then each frame is copied into its cell
 * with its indexes looked up in the palette. Pasting places finished pictures on a larger one.
 * Writing goes through libpng into an atomic file, which is committed only once the whole image
 * has been encoded.
 */
#include "contact_sheet.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>

#include "atomic_file.h"
#include "sheet_layout.h"

rgba_image make_contact_sheet(const std::vector<std::vector<indexed_image>> &directions, const palette8 &palette) {
  const sheet_layout layout = lay_out_sheet(sheet_rows(directions));
  if (layout.empty()) return rgba_image();

  const int32_t g = sheet_layout::grid, cw = layout.cell_width + g, ch = layout.cell_height + g;
  rgba_image sheet(static_cast<int32_t>(layout.width()), static_cast<int32_t>(layout.height()));
  const uint8_t grid[4] = {SHEET_GRID_GREY, SHEET_GRID_GREY, SHEET_GRID_GREY, 255};
  // The grid strip leads each pitch of cw by ch pixels, so x = 0 to g - 1 is grid, and so is x =
  // cw to cw + g - 1.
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
          // A skipped pixel leaves the sheet's own pixel as it was, alpha included.
          if (index == 0) continue;
          uint8_t *p = sheet.at(x0 + x, y0 + y);
          p[0] = palette[index].r, p[1] = palette[index].g, p[2] = palette[index].b, p[3] = 255;
        }
    }
  return sheet;
}

// Overwrites all four channels without blending, so transparent source pixels also replace what
// lies beneath. With x = -2, source columns 0 and 1 are dropped and column 2 lands on column 0.
void paste(const rgba_image &from, int32_t x, int32_t y, rgba_image *to) {
  for (int32_t row = 0; row < from.height; ++row) {
    const int32_t ty = y + row;
    if (ty < 0 || ty >= to->height) continue;
    for (int32_t col = 0; col < from.width; ++col) {
      const int32_t tx = x + col;
      if (tx >= 0 && tx < to->width) std::copy_n(from.at(col, row), 4, to->at(tx, ty));
    }
  }
}

namespace {
// libpng reports errors by longjmp; the message is kept for the caller.
void on_png_error(png_structp png, png_const_charp message) {
  auto *text = static_cast<std::string *>(png_get_error_ptr(png));
  if (text) *text = message;
  // libpng requires that an error handler never returns.
  png_longjmp(png, 1);
}
void on_png_warning(png_structp, png_const_charp) {}
}  // namespace

bool write_png_rgba(const std::string &path, const rgba_image &image, std::string *error) {
  if (image.width <= 0 || image.height <= 0) {
    *error = "can't write " + path + ": an image of " + std::to_string(image.width) + " x " +
             std::to_string(image.height) + " pixels has nothing to show";
    return false;
  }
  atomic_file file(path);
  pack_error file_error;
  if (!file.open(&file_error)) {
    *error = file_error.text;
    return false;
  }
  // Declared before setjmp, as png and info are, so that all three still hold their values after
  // the jump.
  std::string message;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &message, on_png_error, on_png_warning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    *error = "can't write " + path + ": out of memory";
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    *error = "can't write " + path + ": " + message;
    return false;
  }
  png_init_io(png, file.stream());
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
               PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int32_t y = 0; y < image.height; ++y) png_write_row(png, image.at(0, y));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  if (file.commit(&file_error)) return true;
  *error = file_error.text;
  return false;
}
