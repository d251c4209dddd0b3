/*
 * Writes a palette image as an 8-bit PNG through libpng, into an atomic_file that is committed
 * only once the last row and the end chunk are written. A libpng error during the writing goes
 * through on_error, which keeps the text and jumps back to the setjmp, where the structs are freed
 * and the message is built.
 */
#include "png_export.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>

#include "atomic_file.h"

namespace {
// libpng reports errors by longjmp; the message is kept for the caller.
void on_error(png_structp png, png_const_charp message) {
  auto *text = static_cast<std::string *>(png_get_error_ptr(png));
  if (text) *text = message;
  // libpng requires that an error handler does not return; the 1 makes setjmp yield non-zero.
  png_longjmp(png, 1);
}
void on_warning(png_structp, png_const_charp) {}
}  // namespace

bool write_png_export(const std::string &path, const indexed_image &image, const palette8 &palette,
                      std::string *error) {
  if (image.width <= 0 || image.height <= 0) {
    *error = "can't write " + path + ": an image of " + std::to_string(image.width) + " x " +
             std::to_string(image.height) + " pixels has nothing to show";
    return false;
  }
  atomic_file file(path);
  if (!file.open(error)) return false;

  std::string message;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &message, on_error, on_warning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // Covers both failures, since info stays null when png could not be created.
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
  png_set_compression_level(png, Z_BEST_SPEED);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color colours[256];
  for (int i = 0; i < 256; ++i) colours[i] = {palette[i].r, palette[i].g, palette[i].b};
  png_set_PLTE(png, info, colours, 256);
  png_byte clear = 0;
  // One alpha entry is enough: palette entries past the end of tRNS count as opaque.
  png_set_tRNS(png, info, &clear, 1, nullptr);
  png_write_info(png, info);
  // Rows lie packed, width bytes each: at width 640, row 2 starts at byte 1280.
  for (int32_t y = 0; y < image.height; ++y)
    png_write_row(png, &image.pixels[static_cast<size_t>(y) * static_cast<size_t>(image.width)]);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return file.commit(error);
}
