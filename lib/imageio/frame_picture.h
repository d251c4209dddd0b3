// A frame image (kovrast's PCX, or an edited frame saved as PCX or PNG) read
// back as the palette indexes of the animation's palette, at the size of its
// direction box:
//
//   - an indexed image whose palette is the palette file's (for a PCX image
//     the 6-bit palette that kovrast writes, for a PNG image the 8-bit
//     colours, with no index other than 0 made transparent) gives its indexes
//     as they are, so an untouched frame comes back index for index;
//   - any other image gives colours. In an image with transparency (an alpha
//     channel, or a PNG's tRNS entries or colour) alpha alone decides: alpha
//     0 is the background (index 0), every other pixel is drawn. In an image
//     without (RGB, grey, a PCX image or an indexed PNG image of another
//     palette), a pixel exactly of index 0's colour is the background. A
//     drawn pixel takes the lowest index from 1 of exactly its colour, or else
//     the nearest colour (squared RGB distance, the lowest index on a tie)
//     among indexes 1 to 255, so that nothing drawn turns transparent. A PCX
//     image's 6-bit colours match the palette's 6-bit colours exactly, and are
//     otherwise widened to 8 bits (c * 255 / 63, rounded) for the nearest
//     match.
#ifndef KOVRAST_IMAGEIO_FRAME_PICTURE_H
#define KOVRAST_IMAGEIO_FRAME_PICTURE_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "image.h"
#include "pack_error.h"

enum class image_kind { any, pcx, png };

struct frame_picture {
  indexed_image image;
  std::string path;                 // the file (or the name) it came from
  int64_t nearest_pixels = 0;       // pixels whose colour is not in the palette
  int64_t background_pixels = 0;    // pixels of index 0's colour in an image without transparency
};

// Reads one image of the given kind (pcx or png) of width x height from the
// `size` bytes at `data`, named `name` in messages. False with the error: of
// the kind `loader`, its text "<name>: <what>", of no direction or frame (the
// caller knows which).
bool read_frame_picture(const uint8_t *data, size_t size, const std::string &name, image_kind kind, int32_t width,
                        int32_t height, const palette8 &palette, frame_picture *picture, pack_error *error);

// The same from the file at `path` (a regular file, opened without blocking).
bool read_frame_picture_file(const std::string &path, image_kind kind, int32_t width, int32_t height,
                             const palette8 &palette, frame_picture *picture, pack_error *error);

#endif
