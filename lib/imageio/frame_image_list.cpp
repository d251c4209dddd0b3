/*
 * Scans one folder, without going into its subfolders, keeps the entries whose names parse as
 * frame image names and sorts them, since a directory is read in no set order.
 */
#include "frame_image_list.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "dcc_output_names.h"

bool frame_image_order(const frame_image &a, const frame_image &b) {
  if (a.direction != b.direction) return a.direction < b.direction;
  return a.frame != b.frame ? a.frame < b.frame : a.name < b.name;
}

bool list_frame_images(const std::string &folder, std::vector<frame_image> *images, pack_error *error,
                       const std::string &extension) {
  images->clear();
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec), end;
  // The error_code forms report through ec instead of throwing. A failure midway also ends the
  // loop, and images then holds an unsorted part of the list.
  for (; !ec && it != end; it.increment(ec)) {
    frame_image image;
    image.name = it->path().filename().string();
    if (dcc_parse_frame_image_name(image.name, extension, &image.direction, &image.frame)) images->push_back(image);
  }
  if (ec) {
    *error = make_pack_error(pack_fault::loader, "can't read the folder " + folder + ": " + ec.message());
    return false;
  }
  std::sort(images->begin(), images->end(), frame_image_order);
  return true;
}

