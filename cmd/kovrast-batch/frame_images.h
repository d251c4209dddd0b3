// The frame images in an output folder, named as kovrast names them:
// "dDD-fFFF.<ext>", direction and frame counted from 0 in two and three digits.
#ifndef KOVRAST_BATCH_FRAME_IMAGES_H
#define KOVRAST_BATCH_FRAME_IMAGES_H

#include <string>
#include <vector>

struct frame_image {
  int direction = 0, frame = 0;
  std::string name;  // the file name, without the folder
};

// "d03-f012.<extension>" for direction 3, frame 12.
std::string frame_image_name(int direction, int frame, const std::string &extension);

// Whether `name` is exactly a frame image name with that extension; its
// direction and frame then.
bool parse_frame_image_name(const std::string &name, const std::string &extension, int *direction, int *frame);

// The frame images of kovrast ("*.pcx") in `folder`, by direction, then frame.
// False with a message when the folder cannot be read.
bool list_frame_images(const std::string &folder, std::vector<frame_image> *images, std::string *error);

#endif
