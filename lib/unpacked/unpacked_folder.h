// A folder unpacked by kovrast: its palette file, its frame images (named as
// dcc_output_names.h says: a frame's PCX image as kovrast writes it, or an
// edited frame's PNG image beside or in place of it) and the images in it of
// no frame.
#ifndef KOVRAST_UNPACKED_UNPACKED_FOLDER_H
#define KOVRAST_UNPACKED_UNPACKED_FOLDER_H

#include <cstdint>
#include <string>
#include <vector>

#include "frame_image_list.h"
#include "frame_picture.h"
#include "pack_error.h"

// The frame images (PCX and PNG) in `folder` of no frame that is read, where
// direction d has frames[d] frames with images (0 for a direction without
// any), by direction, then frame. False with a loader error when the folder
// cannot be read.
bool unexpected_frame_images(const std::string &folder, const std::vector<int> &frames,
                             std::vector<frame_image> *images, pack_error *error);

// The modification time of an existing file, in nanoseconds; false when it
// is not there.
bool file_modified_at(const std::string &path, int64_t *when);

// The palette of the folder's images, FOLDER/act1.dat (see dcc_palette.h).
// False with a loader error "<path>: <what>".
bool read_folder_palette(const std::string &folder, palette8 *palette, pack_error *error);

// Which of a frame's two images was read, where both are there and give
// different pictures: the one modified later.
struct frame_image_choice {
  bool made = false;       // both were there and differed
  bool png = false;        // the PNG image was read
  std::string read;        // its path
  std::string other_name;  // the other's file name
};

// Reads the image of frame f of direction d in `folder`: whichever of the PCX
// and the PNG image is there; where both are, the one of `kind`, or with
// image_kind::any both: where they give different pictures, the one modified
// later, told in *choice. False with the error: the kind `choice` where the two
// were modified at the same time ("<png>: differs from <pcx name>, modified at
// the same time"), else `loader` with a message "<path>: <what>".
bool load_frame_picture(const std::string &folder, int d, int f, int32_t width, int32_t height,
                        const palette8 &palette, image_kind kind, frame_picture *picture,
                        frame_image_choice *choice, pack_error *error);

#endif
