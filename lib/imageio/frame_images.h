// The frame images of a folder unpacked by kovrast, named as kovrast names
// them ("dDD-fFFF.pcx": direction and frame counted from 0, in two and three
// digits), and an edited frame's "dDD-fFFF.png"; read back as palette indexes.
//
// A frame image is read at the size of its direction box:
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
#ifndef KOVRAST_IMAGEIO_FRAME_IMAGES_H
#define KOVRAST_IMAGEIO_FRAME_IMAGES_H

#include <cstdint>
#include <string>
#include <vector>

#include "image.h"

enum class image_kind { any, pcx, png };

struct frame_image {
  int direction = 0, frame = 0;
  std::string name;  // the file name, without the folder
};

// "d03-f012.<extension>" for direction 3, frame 12.
std::string frame_image_name(int direction, int frame, const std::string &extension);

// Whether `name` is exactly a frame image name with that extension; its
// direction and frame then.
bool parse_frame_image_name(const std::string &name, const std::string &extension, int *direction, int *frame);

// The frame images with that extension in `folder`, by direction, then
// frame. False with a message when the folder cannot be read.
bool list_frame_images(const std::string &folder, std::vector<frame_image> *images, std::string *error,
                       const std::string &extension = "pcx");

// The frame images (PCX and PNG) in `folder` of no frame that is read, where
// direction d has frames[d] frames with images (0 for a direction without
// any), by direction, then frame. False with a message when the folder cannot
// be read.
bool unexpected_frame_images(const std::string &folder, const std::vector<int> &frames,
                             std::vector<frame_image> *images, std::string *error);

// The palette of the folder's images, FOLDER/act1.dat (see palette_file.h).
// False with a message "<path>: <what>".
bool read_folder_palette(const std::string &folder, palette8 *palette, std::string *error);

struct frame_picture {
  indexed_image image;
  std::string path;                 // the file it came from
  int64_t nearest_pixels = 0;       // pixels whose colour is not in the palette
  int64_t background_pixels = 0;    // pixels of index 0's colour in an image without transparency
  std::string choice;               // why this image was read where the frame has two that differ, else ""
};

// Reads one image file of the given kind (pcx or png) of width x height.
// False with a message "<path>: <what>".
bool read_frame_picture(const std::string &path, image_kind kind, int32_t width, int32_t height,
                        const palette8 &palette, frame_picture *picture, std::string *error);

// Reads the image of frame f of direction d in `folder`: whichever of the PCX
// and the PNG image is there; where both are, the one of `kind`, or with
// image_kind::any both: where they give different pictures, the one modified
// later, saying so in picture->choice (two modified at the same time are
// refused). False with a message "<path>: <what>".
bool load_frame_picture(const std::string &folder, int d, int f, int32_t width, int32_t height,
                        const palette8 &palette, image_kind kind, frame_picture *picture, std::string *error);

#endif
