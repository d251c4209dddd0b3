/*
 * Passes a layout to libpng in the order the format needs: header, palette and transparency, then
 * rows and the end. The caller's samples are not converted, so they must already suit the type and
 * depth.
 */
#include "png_writer.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>

namespace test {

bool write_png(const std::filesystem::path &path, const png_layout &layout) {
  FILE *out = fopen(path.c_str(), "wb");
  if (!out) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // A libpng error in any call below jumps back here; a partly written file may stay on disk.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    fclose(out);
    return false;
  }
  png_init_io(png, out);
  png_set_check_for_invalid_index(png, 0);
  png_set_IHDR(png, info, static_cast<png_uint_32>(layout.width), static_cast<png_uint_32>(layout.height),
               layout.bit_depth, layout.colour_type, layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> colours;
  for (const rgb8 &c : layout.palette) colours.push_back({c.r, c.g, c.b});
  if (!colours.empty()) png_set_PLTE(png, info, colours.data(), static_cast<int>(colours.size()));
  if (!layout.palette_alpha.empty())
    png_set_tRNS(png, info, layout.palette_alpha.data(), static_cast<int>(layout.palette_alpha.size()), nullptr);
  // Grey transparency is a single sample value, so it goes in the colour argument, with no alpha
  // list.
  png_color_16 grey = {};
  grey.gray = layout.grey;
  if (layout.transparent_grey) png_set_tRNS(png, info, nullptr, 0, &grey);
  png_write_info(png, info);
  std::vector<png_bytep> rows;
  for (const auto &r : layout.rows) rows.push_back(const_cast<png_bytep>(r.data()));
  // libpng takes as many row pointers as the header's height, so layout.rows must hold at least
  // that many full rows.
  png_write_image(png, rows.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  // Buffered bytes are flushed here, so a full disk may show only now.
  return fclose(out) == 0;
}

}  // namespace test
