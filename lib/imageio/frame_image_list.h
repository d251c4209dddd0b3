// The frame images in a folder, found by their names (dcc_output_names.h).
#ifndef KOVRAST_IMAGEIO_FRAME_IMAGE_LIST_H
#define KOVRAST_IMAGEIO_FRAME_IMAGE_LIST_H

#include <string>
#include <vector>

#include "pack_error.h"

struct frame_image {
  int direction = 0, frame = 0;
  std::string name;  // the file name, without the folder
};

// The frame images with that extension in `folder`, by direction, then
// frame. False with a pack_fault::loader error naming the folder when it
// cannot be read.
bool list_frame_images(const std::string &folder, std::vector<frame_image> *images, pack_error *error,
                       const std::string &extension = "pcx");

// By direction, then frame, then name.
bool frame_image_order(const frame_image &a, const frame_image &b);

#endif
