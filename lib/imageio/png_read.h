// PNG images read with libpng: indexed images keep their indexes and palette,
// every other kind (grey, grey with alpha, RGB, RGBA, at any bit depth) comes
// as 8-bit RGBA.
#ifndef KOVRAST_IMAGEIO_PNG_READ_H
#define KOVRAST_IMAGEIO_PNG_READ_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "image.h"
#include "pack_error.h"

// Pixels one image may hold; larger images are refused before their rows are
// allocated (64 Mi pixels, 256 MiB as RGBA).
constexpr int64_t PNG_READ_MAX_PIXELS = int64_t{1} << 26;
// Bytes of a PNG file that read_png_file takes into memory.
constexpr int64_t PNG_READ_MAX_FILE_BYTES = int64_t{1} << 30;
// Bytes of the file read once the image's last row is complete: the end of
// the compressed stream and a chunk boundary take a few dozen, and libpng
// asks for image data 8 KiB at a time. More is refused, so that image data
// inflating on past the rows (up to 1032 times its size) costs at most about
// 16 MiB of inflating, not time without bound.
constexpr int64_t PNG_READ_MAX_TRAILING_BYTES = int64_t{16} << 10;

struct png_picture {
  int32_t width = 0, height = 0;
  bool indexed = false;
  // Whether the file says what is transparent: an alpha channel, or tRNS
  // (alpha for palette entries, or one colour made transparent).
  bool transparency = false;
  // Indexed images: one index a pixel, and the palette's colours (PLTE, 1 to
  // 256 entries) with their alpha (tRNS; 255 where the file gives none).
  // Every index is below palette.size().
  indexed_image indexes;
  std::vector<rgb8> palette;
  std::vector<uint8_t> palette_alpha;
  // Other images: every pixel as 8-bit r, g, b, a (16-bit samples keep their
  // high byte, a tRNS colour becomes alpha 0, no alpha channel gives 255).
  rgba_image rgba;
};

// Reads a PNG held in memory. False with a pack_fault::loader error, its text
// "<name>: <what>", when it
// is not a PNG that libpng reads, has more than max_pixels pixels (told
// before its rows are allocated), an index beyond its palette, or image data
// that runs on for more than PNG_READ_MAX_TRAILING_BYTES past its last row.
bool read_png_memory(const uint8_t *data, size_t size, const std::string &name, png_picture *picture, pack_error *error,
                     int64_t max_pixels = PNG_READ_MAX_PIXELS);

// Reads the PNG file at `path` (a regular file, opened without blocking);
// false with a pack_fault::loader error, its text "<path>: <what>".
bool read_png_file(const std::string &path, png_picture *picture, pack_error *error,
                   int64_t max_pixels = PNG_READ_MAX_PIXELS);

#endif
