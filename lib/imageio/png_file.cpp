/*
 * Writes indexed images as PNG through one routine that both public writers call, differing in
 * effort and in whether index 0 must be transparent. Data goes from the caller's rows through
 * libpng into the stream of an atomic_file, which is committed only after libpng has finished. Any
 * libpng error jumps back into that routine and becomes an output error.
 */
#include "png_file.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>

#include "atomic_file.h"

namespace {
// libpng reports errors by longjmp; the message is kept for the caller.
void on_png_error(png_structp png, png_const_charp message) {
  auto *text = static_cast<std::string *>(png_get_error_ptr(png));
  if (text) *text = message;
  // libpng requires that an error handler never return, so control leaves through the jump.
  png_longjmp(png, 1);
}
void on_png_warning(png_structp, png_const_charp) {}

// How hard zlib and the row filters work.
enum class png_effort { default_level, fastest };

// The rows of one image, written as the colour type says; the palette is set
// for indexed images only.
bool write_png(const std::string &path, int32_t width, int32_t height, int colour_type, const uint8_t *rows,
               size_t row_bytes, const palette8 *palette, bool transparent_zero, png_effort effort, pack_error *error) {
  // Tested before the file is opened, so an image without pixels starts no output.
  if (width <= 0 || height <= 0) {
    *error = make_pack_error(pack_fault::output, "can't write " + path + ": an image of " + std::to_string(width) +
                                                     " x " + std::to_string(height) + " pixels has nothing to show");
    return false;
  }
  atomic_file file(path);
  if (!file.open(error)) return false;

  std::string png_message;
  // The address of png_message becomes the error pointer that on_png_error fetches, so the string
  // must outlive the write struct.
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &png_message, on_png_error, on_png_warning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    *error = make_pack_error(pack_fault::output, "can't write " + path + ": out of memory");
    return false;
  }
  // Must come before the calls below, since an error in them lands here. png and info are not
  // changed after this point, so both still hold their values after the jump and can be freed.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    *error = make_pack_error(pack_fault::output, "can't write " + path + ": " + png_message);
    return false;
  }
  png_init_io(png, file.stream());
  // Both settings have to be in place before the first row is compressed.
  if (effort == png_effort::fastest) {
    png_set_compression_level(png, Z_BEST_SPEED);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  }
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, colour_type,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color colours[256];
  png_byte alpha_zero = 0;
  if (palette) {
    for (int i = 0; i < 256; ++i) colours[i] = {(*palette)[i].r, (*palette)[i].g, (*palette)[i].b};
    png_set_PLTE(png, info, colours, 256);
    // One alpha entry covers index 0 alone; PNG treats palette entries without one as opaque.
    if (transparent_zero) png_set_tRNS(png, info, &alpha_zero, 1, nullptr);
  }
  png_write_info(png, info);
  // Rows are passed top first, row_bytes apart; both callers give the width, as an index takes one
  // byte.
  for (int32_t y = 0; y < height; ++y) png_write_row(png, rows + static_cast<size_t>(y) * row_bytes);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  // Comes after png_write_end, so the stream has received the closing chunk; a failed commit is
  // the caller's false.
  return file.commit(error);
}
}  // namespace

bool write_png_indexed(const std::string &path, const indexed_image &image, const palette8 &palette,
                       bool transparent_zero, pack_error *error) {
  return write_png(path, image.width, image.height, PNG_COLOR_TYPE_PALETTE, image.pixels.data(),
                   static_cast<size_t>(image.width), &palette, transparent_zero, png_effort::default_level, error);
}

bool write_png_export(const std::string &path, const indexed_image &image, const palette8 &palette, pack_error *error) {
  return write_png(path, image.width, image.height, PNG_COLOR_TYPE_PALETTE, image.pixels.data(),
                   static_cast<size_t>(image.width), &palette, true, png_effort::fastest, error);
}
