// The unpacked folder: its files found by their names, and a frame's image
// chosen between its PCX and its PNG.
#include "unpacked_folder.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "dcc_output_names.h"
#include "input_file.h"

// The time is one count of nanoseconds, so two files compare with a plain < or ==: 2 s and 5 ns
// give 2000000005. When stat fails for whatever reason, *when is left as it was.
bool file_modified_at(const std::string &path, int64_t *when) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  *when = int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
  return true;
}

// With frames = {8, 0}, d00-f007 is expected, while d00-f008, d01-f000 and d02-f000 are listed.
// The direction is tested first, so that frames is not indexed past its end.
bool unexpected_frame_images(const std::string &folder, const std::vector<int> &frames,
                             std::vector<frame_image> *images, pack_error *error) {
  images->clear();
  for (const char *extension : {"pcx", "png"}) {
    std::vector<frame_image> listed;
    if (!list_frame_images(folder, &listed, error, extension)) return false;
    for (const frame_image &image : listed)
      if (static_cast<size_t>(image.direction) >= frames.size() || image.frame >= frames[image.direction])
        images->push_back(image);
  }
  // The loop gathers the PCX images before the PNG ones; sorting merges the two runs.
  std::sort(images->begin(), images->end(), frame_image_order);
  return true;
}

bool read_folder_palette(const std::string &folder, palette8 *palette, pack_error *error) {
  const std::string path = folder + "/" + DCC_PALETTE_FILE_NAME;
  std::vector<uint8_t> bytes;
  std::string reason;
  const input_status status = read_input_head(path, DCC_PALETTE_FILE_BYTES, &bytes, &reason);
  if (status != input_status::ok) {
    *error = input_refusal(status,
                           {path + ": no palette file, needed for the images' colours: ",
                            path + ": not a palette file: ", path + ": can't read the palette: "},
                           reason);
    return false;
  }
  *palette = dcc_palette_from_file_bytes(bytes.data(), bytes.size());
  return true;
}

bool load_frame_picture(const std::string &folder, int d, int f, int32_t width, int32_t height,
                        const palette8 &palette, image_kind kind, frame_picture *picture,
                        frame_image_choice *choice, pack_error *error) {
  *choice = frame_image_choice();
  // Set before anything can fail, and left set on success too: only the return value tells whether
  // there was an error.
  error->direction = d, error->frame = f, error->fault = pack_fault::loader;
  const std::string pcx_name = dcc_frame_image_name(d, f, "pcx"), png_name = dcc_frame_image_name(d, f, "png");
  const std::string pcx = folder + "/" + pcx_name, png = folder + "/" + png_name;
  int64_t pcx_time = 0, png_time = 0;
  const bool has_pcx = file_modified_at(pcx, &pcx_time), has_png = file_modified_at(png, &png_time);
  if (!has_pcx && !has_png) {
    error->text = pcx + ": missing frame image (nor is there " + png_name + ")";
    return false;
  }
  // A given kind is a preference, not a demand: with image_kind::png and only the PCX there, the
  // PCX is read.
  if (has_pcx != has_png || kind != image_kind::any) {
    const bool use_png = has_png && (!has_pcx || kind == image_kind::png);
    if (read_frame_picture_file(use_png ? png : pcx, use_png ? image_kind::png : image_kind::pcx, width, height,
                                palette, picture, error))
      return true;
    // The reader was handed the same error, so the frame's place is set again after it.
    error->direction = d, error->frame = f;
    return false;
  }
  frame_picture other;
  // Both images must be readable, even the one that would lose by its time.
  if (!read_frame_picture_file(pcx, image_kind::pcx, width, height, palette, picture, error) ||
      !read_frame_picture_file(png, image_kind::png, width, height, palette, &other, error)) {
    error->direction = d, error->frame = f;
    return false;
  }
  // Equal palette indexes make the times irrelevant: the PCX picture stays and choice->made
  // remains false.
  if (picture->image.pixels == other.image.pixels) return true;
  if (pcx_time == png_time) {
    error->fault = pack_fault::choice;
    error->text = png + ": differs from " + pcx_name + ", modified at the same time";
    return false;
  }
  choice->made = true;
  choice->png = png_time > pcx_time;
  choice->read = choice->png ? png : pcx;
  choice->other_name = choice->png ? pcx_name : png_name;
  // *picture has held the PCX so far, so only a later PNG has to replace it.
  if (choice->png) *picture = std::move(other);
  return true;
}
