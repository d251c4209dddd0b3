/*
 * Collects facts, palette and pixels into the one structure that the sprite writer takes.
 * ase_source_of walks directions and frames in order and asks a callback for each image it needs,
 * so it does not care where pixels are held. ase_source_of_folder reads the report and palette
 * first, then passes it a callback that loads PCX images from the folder.
 */
#include "aseprite_source.h"

#include "dcc_output_names.h"
#include "pcx_file.h"
#include "report_parser.h"
#include "unpacked_folder.h"

bool ase_source_of(const pack_file_input &facts, const palette8 &palette, const ase_frame_pixels &pixels,
                   ase_source *source, std::string *error) {
  *source = ase_source();
  source->palette = palette;
  source->facts = facts.facts;
  for (size_t d = 0; d < facts.directions.size(); ++d) {
    const pack_direction_input &in = facts.directions[d];
    ase_source_direction dir;
    dir.facts = in;
    dir.box = pack_direction_box(in);
    // A direction without pixels never reaches the callback: its images stay empty while its
    // frames' facts are still gathered.
    const bool images = pack_has_images(dir.box);
    for (size_t f = 0; f < in.frames.size(); ++f) {
      ase_source_frame frame;
      frame.facts = in.frames[f];
      frame.optional_bytes = in.frames[f].optional;
      dir.frames.push_back(std::move(frame));
      if (images) {
        std::vector<uint8_t> image;
        if (!pixels(static_cast<int>(d), static_cast<int>(f), dir.box.width, dir.box.height, &image, error))
          return false;
        dir.images.push_back(std::move(image));
      }
    }
    source->directions.push_back(std::move(dir));
  }
  return true;
}

bool ase_source_of_folder(const std::string &folder, ase_source *source, std::string *error) {
  dcc_report report;
  palette8 palette;
  pack_error refused;
  if (!read_report_file(folder + "/" + DCC_REPORT_FILE_NAME, &report, &refused) ||
      !read_folder_palette(folder, &palette, &refused)) {
    *error = refused.text;
    return false;
  }
  const ase_frame_pixels pcx = [&folder](int d, int f, int32_t width, int32_t height, std::vector<uint8_t> *pixels,
                                         std::string *e) {
    const std::string path = folder + "/" + dcc_frame_image_name(d, f, "pcx");
    indexed_image image;
    palette8 palette6;
    pack_error read_error;
    if (!read_pcx(path, &image, &palette6, &read_error, int64_t{width} * height)) {
      *e = read_error.text;
      return false;
    }
    // The pixel count alone would not do: a 20 x 10 image has the 200 pixels of a 10 x 20 box, but
    // its rows would be cut at the wrong width.
    if (image.width != width || image.height != height) {
      *e = path + ": the image is " + std::to_string(image.width) + " x " + std::to_string(image.height) +
           " pixels, its direction box " + std::to_string(width) + " x " + std::to_string(height);
      return false;
    }
    *pixels = std::move(image.pixels);
    return true;
  };
  return ase_source_of(report.facts, palette, pcx, source, error);
}
