#include "aseprite_source.h"

#include "dcc_output_names.h"
#include "frame_images.h"
#include "pcx_file.h"

namespace {

bool from_report(const dcc_report &report, const palette8 &palette, const ase_frame_pixels &pixels,
                 ase_source *source, std::string *error) {
  *source = ase_source();
  source->palette = palette;
  source->facts.file_signature = static_cast<uint8_t>(report.file_signature);
  source->facts.version = static_cast<uint8_t>(report.version);
  source->facts.directions = static_cast<uint8_t>(report.directions.size());
  source->facts.frames_per_dir = report.frames_per_dir;
  source->facts.tag = report.tag;
  source->facts.final_dc6_size = report.final_dc6_size;
  for (size_t d = 0; d < report.directions.size(); ++d) {
    const report_direction &rd = report.directions[d];
    ase_source_direction dir;
    dir.facts.outsize_coded = rd.outsize_coded;
    dir.facts.compression_flag = static_cast<uint32_t>(rd.compression_flag);
    for (int i = 0; i < DCC_NB_FRAME_FIELDS; ++i) dir.facts.width_codes[i] = static_cast<uint8_t>(rd.width_codes[i]);
    dir.box = {rd.box.xmin, rd.box.ymin, rd.box.xmax, rd.box.ymax, rd.box.width, rd.box.height};
    const bool images = rd.box.width > 0 && rd.box.height > 0;
    for (size_t f = 0; f < rd.frames.size(); ++f) {
      const report_frame &rf = rd.frames[f];
      ase_source_frame frame;
      frame.facts.variable0 = rf.variable0;
      frame.facts.width = rf.width;
      frame.facts.height = rf.height;
      frame.facts.xoffset = rf.xoffset;
      frame.facts.yoffset = rf.yoffset;
      frame.facts.optional_bytes = rf.optional_bytes;
      frame.facts.coded_bytes = rf.coded_bytes;
      frame.facts.bottom_up = rf.bottom_up;
      frame.optional_bytes = rf.optional;
      dir.frames.push_back(std::move(frame));
      if (images) {
        std::vector<uint8_t> image;
        if (!pixels(static_cast<int>(d), static_cast<int>(f), rd.box.width, rd.box.height, &image, error))
          return false;
        dir.images.push_back(std::move(image));
      }
    }
    source->directions.push_back(std::move(dir));
  }
  return true;
}

}  // namespace

bool ase_source_of(const std::string &report_text, const palette8 &palette, const ase_frame_pixels &pixels,
                   ase_source *source, std::string *error) {
  dcc_report report;
  report_problem problem;
  if (!parse_report(report_text, &report, &problem)) {
    *error = "the report, line " + std::to_string(problem.line) + ": " + problem.what;
    return false;
  }
  return from_report(report, palette, pixels, source, error);
}

bool ase_source_of_folder(const std::string &folder, ase_source *source, std::string *error) {
  dcc_report report;
  if (!read_report_file(folder + "/" + DCC_REPORT_FILE_NAME, &report, error)) return false;
  palette8 palette;
  if (!read_folder_palette(folder, &palette, error) || !start_graphics(error)) return false;
  const ase_frame_pixels pcx = [&folder](int d, int f, int32_t width, int32_t height, std::vector<uint8_t> *pixels,
                                         std::string *e) {
    const std::string path = folder + "/" + frame_image_name(d, f, "pcx");
    indexed_image image;
    palette8 palette6;
    if (!read_pcx(path, &image, &palette6, e, int64_t{width} * height)) return false;
    if (image.width != width || image.height != height) {
      *e = path + ": the image is " + std::to_string(image.width) + " x " + std::to_string(image.height) +
           " pixels, its direction box " + std::to_string(width) + " x " + std::to_string(height);
      return false;
    }
    *pixels = std::move(image.pixels);
    return true;
  };
  return from_report(report, palette, pcx, source, error);
}
