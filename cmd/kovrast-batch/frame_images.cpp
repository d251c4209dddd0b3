/*
 * Builds and parses the names of frame images and lists those in a folder. Each entry goes through
 * the parser, and the result is sorted, since a directory is read in no particular order.
 */
#include "frame_images.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <system_error>

std::string frame_image_name(int direction, int frame, const std::string &extension) {
  char name[32];
  // The widths are minimums: frame 1000 gives "d00-f1000.", which the parser does not accept.
  snprintf(name, sizeof name, "d%02i-f%03i.", direction, frame);
  return name + extension;
}

namespace {
bool digits(const std::string &s, size_t at, size_t count, int *value) {
  int v = 0;
  for (size_t i = at; i < at + count; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    v = v * 10 + (s[i] - '0');
  }
  *value = v;
  return true;
}
}  // namespace

bool parse_frame_image_name(const std::string &name, const std::string &extension, int *direction, int *frame) {
  // d D D - f F F F . extension
  const size_t stem = 9;
  // The size is compared first, so the fixed positions read after it exist. In "d03-f012.pcx" the
  // digits at 1 and 5 give 3 and 12.
  return name.size() == stem + extension.size() && name[0] == 'd' && name.compare(3, 2, "-f") == 0 &&
         name[8] == '.' && name.compare(stem, std::string::npos, extension) == 0 && digits(name, 1, 2, direction) &&
         digits(name, 5, 3, frame);
}

bool list_frame_images(const std::string &folder, std::vector<frame_image> *images, std::string *error) {
  images->clear();
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    frame_image image;
    image.name = it->path().filename().string();
    if (parse_frame_image_name(image.name, "pcx", &image.direction, &image.frame)) images->push_back(image);
  }
  // An error while stepping ends the loop as well, so a partly read folder is reported here.
  if (ec) {
    *error = "can't read the folder " + folder + ": " + ec.message();
    return false;
  }
  std::sort(images->begin(), images->end(), [](const frame_image &a, const frame_image &b) {
    return a.direction != b.direction ? a.direction < b.direction : a.frame < b.frame;
  });
  return true;
}
