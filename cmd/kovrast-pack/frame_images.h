// The frame images of an unpacked folder, read back as palette indexes.
//
// kovrast names the image of frame f of direction d "d%02i-f%03i.pcx"; an
// edited frame may also be saved as "d%02i-f%03i.png". Either is read at the
// size of its direction box:
//
//   - an indexed image whose palette is the palette file's (for a PCX image
//     the 6-bit palette that kovrast writes, for a PNG image the 8-bit
//     colours, with no index other than 0 made transparent) gives its indexes
//     as they are, so an untouched frame comes back index for index;
//   - any other image gives colours: a pixel of alpha 0, or exactly of palette
//     index 0's colour, is the background (index 0); any other pixel takes the
//     lowest index of exactly its colour, or else the nearest colour (squared
//     RGB distance, the lowest index on a tie) among indexes 1 to 255, so that
//     nothing drawn turns transparent. A PCX image's 6-bit colours match the
//     palette's 6-bit colours exactly, and are otherwise widened to 8 bits
//     (c * 255 / 63, rounded) for the nearest match.
#ifndef KOVRAST_PACK_FRAME_IMAGES_H
#define KOVRAST_PACK_FRAME_IMAGES_H

#include <cstdint>
#include <string>

#include "image.h"

// A PCX line may be padded past the image's width by at most this many bytes.
constexpr int32_t PCX_MAX_LINE_PADDING = 256;

enum class image_kind { any, pcx, png };

struct frame_picture {
  indexed_image image;
  std::string path;              // the file it came from
  int64_t nearest_pixels = 0;    // pixels whose colour is not in the palette
};

// "d%02i-f%03i" + extension.
std::string frame_image_name(int d, int f, const char *extension);

// Reads one image file of the given kind (pcx or png) of width x height.
// False with a message "<path>: <what>".
bool read_frame_picture(const std::string &path, image_kind kind, int32_t width, int32_t height,
                        const palette8 &palette, frame_picture *picture, std::string *error);

// Reads the image of frame f of direction d in `folder`: whichever of the PCX
// and the PNG image is there; where both are, the one of `kind`, or with
// image_kind::any both, which must give the same picture. False with a
// message "<path>: <what>".
bool load_frame_picture(const std::string &folder, int d, int f, int32_t width, int32_t height,
                        const palette8 &palette, image_kind kind, frame_picture *picture, std::string *error);

#endif
