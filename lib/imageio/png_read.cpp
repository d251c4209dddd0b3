#include "png_read.h"

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstring>

#include "input_file.h"

namespace {

struct memory_source {
  const uint8_t *data;
  size_t size, pos;
  // Where the reading stood when the image's last row was complete; until
  // then, SIZE_MAX.
  size_t rows_done_at;
  png_uint_32 height;
};

// Whether libpng has produced the image's last row: the row count of a plain
// image reaches its height, an interlaced one passes its seventh pass.
bool rows_complete(png_structp png, const memory_source &source) {
  return png_get_current_pass_number(png) >= 7 || png_get_current_row_number(png) >= source.height;
}

// Everything that outlives a libpng error lives here, outside the function
// that calls setjmp, so that none of it is left indeterminate by the jump.
struct reader_state {
  memory_source source;
  int64_t max_pixels;
  png_picture *picture;
  std::string message;
  std::vector<png_bytep> rows;
};

void on_error(png_structp png, png_const_charp message) {
  auto *state = static_cast<reader_state *>(png_get_error_ptr(png));
  state->message = message;
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

void read_from_memory(png_structp png, png_bytep out, size_t length) {
  auto *source = static_cast<memory_source *>(png_get_io_ptr(png));
  if (length > source->size - source->pos) png_error(png, "the file ends early");
  // Once the last row is complete libpng still inflates the rest of the image
  // data, however much it holds; the end of a stream takes a few bytes.
  if (source->height != 0 && source->rows_done_at == SIZE_MAX && rows_complete(png, *source))
    source->rows_done_at = source->pos;
  if (source->rows_done_at != SIZE_MAX && source->pos + length - source->rows_done_at > PNG_READ_MAX_TRAILING_BYTES)
    png_error(png, "image data runs on past its last row");
  std::memcpy(out, source->data + source->pos, length);
  source->pos += length;
}

// Reads the header, sets the transformations to one byte an index or four
// bytes a pixel, and reads the rows. libpng's errors jump back here.
bool decode(png_structp png, png_infop info, reader_state *s) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_read_fn(png, &s->source, read_from_memory);
#ifdef KOVRAST_FUZZ_IGNORE_PNG_CRC
  // Fuzz builds: mutated files reach past the checksums into the image.
  png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
#endif
  png_read_info(png, info);

  png_uint_32 width = 0, height = 0;
  int bit_depth = 0, colour_type = 0;
  png_get_IHDR(png, info, &width, &height, &bit_depth, &colour_type, nullptr, nullptr, nullptr);
  if (width == 0 || height == 0 || width > 0x7fffffffu || height > 0x7fffffffu ||
      static_cast<int64_t>(width) * static_cast<int64_t>(height) > s->max_pixels) {
    s->message = "an image of " + std::to_string(width) + " x " + std::to_string(height) +
                 " pixels, more than the " + std::to_string(s->max_pixels) + " read";
    return false;
  }
  s->source.height = height;
  png_picture &p = *s->picture;
  p.width = static_cast<int32_t>(width);
  p.height = static_cast<int32_t>(height);
  p.indexed = colour_type == PNG_COLOR_TYPE_PALETTE;

  size_t pixel_bytes;
  if (p.indexed) {
    png_colorp colours = nullptr;
    int nb_colours = 0;
    if (!png_get_PLTE(png, info, &colours, &nb_colours) || nb_colours < 1 || nb_colours > 256) {
      s->message = "an indexed image without a palette";
      return false;
    }
    for (int i = 0; i < nb_colours; ++i) p.palette.push_back({colours[i].red, colours[i].green, colours[i].blue});
    p.palette_alpha.assign(p.palette.size(), 255);
    png_bytep alpha = nullptr;
    int nb_alpha = 0;
    if (png_get_tRNS(png, info, &alpha, &nb_alpha, nullptr) && alpha != nullptr) p.transparency = true;
    if (p.transparency)
      for (int i = 0; i < nb_alpha && i < nb_colours; ++i) p.palette_alpha[static_cast<size_t>(i)] = alpha[i];
    if (bit_depth < 8) png_set_packing(png);
    pixel_bytes = 1;
  } else {
    if (bit_depth == 16) png_set_strip_16(png);
    if (bit_depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    const bool transparent_colour = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (transparent_colour) png_set_tRNS_to_alpha(png);
    p.transparency = transparent_colour || (colour_type & PNG_COLOR_MASK_ALPHA) != 0;
    if (!(colour_type & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(png);
    if (!(colour_type & PNG_COLOR_MASK_ALPHA) && !transparent_colour) png_set_filler(png, 0xff, PNG_FILLER_AFTER);
    pixel_bytes = 4;
  }
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != static_cast<size_t>(width) * pixel_bytes) {
    s->message = "rows of an unexpected size";
    return false;
  }

  uint8_t *first;
  if (p.indexed) {
    p.indexes = indexed_image(p.width, p.height);
    first = p.indexes.pixels.data();
  } else {
    p.rgba = rgba_image(p.width, p.height);
    first = p.rgba.pixels.data();
  }
  s->rows.resize(height);
  for (png_uint_32 y = 0; y < height; ++y) s->rows[y] = first + static_cast<size_t>(y) * width * pixel_bytes;
  png_read_image(png, s->rows.data());

  if (p.indexed)
    for (uint8_t index : p.indexes.pixels)
      if (index >= p.palette.size()) {
        s->message = "index " + std::to_string(index) + " beyond its palette of " + std::to_string(p.palette.size()) +
                     " colours";
        return false;
      }
  return true;
}

}  // namespace

bool read_png_memory(const uint8_t *data, size_t size, const std::string &name, png_picture *picture, pack_error *error,
                     int64_t max_pixels) {
  *picture = png_picture();
  if (size < 8 || png_sig_cmp(data, 0, 8) != 0) {
    *error = make_pack_error(pack_fault::loader, name + ": not a PNG image");
    return false;
  }
  reader_state state{{data, size, 0, SIZE_MAX, 0}, max_pixels, picture, std::string(), {}};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, on_error, on_warning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    *error = make_pack_error(pack_fault::loader, name + ": can't read the PNG image: out of memory");
    return false;
  }
  const bool ok = decode(png, info, &state);
  png_destroy_read_struct(&png, &info, nullptr);
  if (!ok) {
    *picture = png_picture();
    *error = make_pack_error(pack_fault::loader, name + ": can't read the PNG image: " + state.message);
  }
  return ok;
}

bool read_png_file(const std::string &path, png_picture *picture, pack_error *error, int64_t max_pixels) {
  *picture = png_picture();
  std::vector<uint8_t> bytes;
  std::string reason;
  const input_status status = read_input_file(path, PNG_READ_MAX_FILE_BYTES, &bytes, &reason);
  if (status != input_status::ok) {
    const std::string unread = path + ": can't read the PNG image: ";
    *error = input_refusal(status, {path + ": can't open the PNG image: ", unread, unread}, reason);
    return false;
  }
  return read_png_memory(bytes.data(), bytes.size(), path, picture, error, max_pixels);
}
