#include "pack_folder.h"

#include <new>

#include "dcc_format.h"
#include "dcc_output_names.h"
#include "report_parser.h"

namespace {

// The report's line "directions     = %i".
constexpr int directions_line = 3;

bool fail(pack_error *error, pack_fault fault, std::string text) {
  *error = pack_error();
  error->fault = fault;
  error->text = std::move(text);
  return false;
}

// The report line that an error of the packing's checks is about: its
// frame's, its direction's, or for the file the line of the directions.
int line_of(const dcc_report &report, const pack_error &e) {
  if (e.direction < 0 || static_cast<size_t>(e.direction) >= report.lines.size()) return directions_line;
  const report_lines &lines = report.lines[static_cast<size_t>(e.direction)];
  if (e.frame < 0 || static_cast<size_t>(e.frame) >= lines.frames.size()) return lines.direction;
  return lines.frames[static_cast<size_t>(e.frame)];
}

// The frame images of the folder, read direction by direction as the
// packing asks for them; the path of every image read is kept for messages.
class image_reader {
 public:
  image_reader(const std::string &folder, const pack_file_input &facts, const palette8 &palette, image_kind kind,
               pack_folder_notes *notes)
      : folder_(folder), facts_(facts), palette_(palette), kind_(kind), notes_(notes), paths_(facts.directions.size()) {}

  bool load(int d, std::vector<std::vector<uint8_t>> *images, pack_error *error) {
    const pack_direction_input &dir = facts_.directions[static_cast<size_t>(d)];
    const dcc_box_rec box = pack_direction_box(dir);
    if (!pack_has_images(box)) return true;
    const size_t image_bytes = static_cast<size_t>(box.width) * static_cast<size_t>(box.height);
    for (size_t f = 0; f < dir.frames.size(); ++f) {
      frame_picture picture;
      frame_image_choice choice;
      try {
        if (!load_frame_picture(folder_, d, static_cast<int>(f), box.width, box.height, palette_, kind_, &picture,
                                &choice, error))
          return false;
        images->push_back(std::move(picture.image.pixels));
        paths_[static_cast<size_t>(d)].push_back(picture.path);
      } catch (const std::bad_alloc &) {
        return fail(error, pack_fault::loader,
                    folder_ + "/" + dcc_frame_image_name(d, static_cast<int>(f), "pcx") +
                        ": out of memory reading the image of " + std::to_string(box.width) + " x " +
                        std::to_string(box.height) + " pixels, with " + std::to_string(f * image_bytes) +
                        " bytes of images of its direction read");
      }
      nearest_pixels_ += picture.nearest_pixels;
      background_pixels_ += picture.background_pixels;
      if (choice.made) notes_->choices.push_back(std::move(choice));
    }
    return true;
  }

  // The image that packing read for frame f of direction d.
  std::string path(int d, int f) const {
    const std::vector<std::string> &p = paths_[static_cast<size_t>(d)];
    return static_cast<size_t>(f) < p.size() ? p[static_cast<size_t>(f)]
                                             : folder_ + "/" + dcc_frame_image_name(d, f, "pcx");
  }
  int64_t nearest_pixels() const { return nearest_pixels_; }
  int64_t background_pixels() const { return background_pixels_; }

 private:
  const std::string &folder_;
  const pack_file_input &facts_;
  const palette8 &palette_;
  image_kind kind_;
  pack_folder_notes *notes_;
  std::vector<std::vector<std::string>> paths_;
  int64_t nearest_pixels_ = 0, background_pixels_ = 0;
};

bool packed(const std::string &folder, const pack_folder_options &options, std::vector<uint8_t> *dcc,
            pack_summary *summary, pack_folder_notes *notes, pack_error *error) {
  const std::string report_path = folder + "/" + DCC_REPORT_FILE_NAME;
  dcc_report report;
  std::string message;
  try {
    if (!read_report_file(report_path, &report, &message)) return fail(error, pack_fault::loader, message);
  } catch (const std::bad_alloc &) {
    return fail(error, pack_fault::loader, report_path + ": out of memory reading the report");
  }
  const pack_file_input &in = report.facts;
  pack_error refused;
  if (!pack_check(in, &refused))
    return fail(error, pack_fault::loader,
                report_path + ":" + std::to_string(line_of(report, refused)) + ": " + refused.text);
  palette8 palette;
  if (!read_folder_palette(folder, &palette, &message)) return fail(error, pack_fault::loader, message);
  std::vector<int> frames_with_images;
  for (const pack_direction_input &dir : in.directions)
    frames_with_images.push_back(pack_has_images(pack_direction_box(dir)) ? static_cast<int>(dir.frames.size()) : 0);
  std::vector<frame_image> unread;
  if (!unexpected_frame_images(folder, frames_with_images, &unread, &message))
    return fail(error, pack_fault::loader, message);
  for (const frame_image &image : unread) notes->unread.push_back(folder + "/" + image.name);

  // The images are read on this thread, one after the other, while the
  // directions already read are packed.
  image_reader reader(folder, in, palette, options.images, notes);
  const pack_image_loader load = [&reader](int d, std::vector<std::vector<uint8_t>> *images, pack_error *e) {
    return reader.load(d, images, e);
  };
  if (!pack_file_loading(in, load, palette, options, dcc, summary, error)) {
    switch (error->fault) {
      case pack_fault::colours:
        error->text = reader.path(error->direction, error->frame) + ": " + error->text;
        break;
      case pack_fault::memory:
        error->text = folder + ": " + error->text;
        break;
      case pack_fault::loader:
      case pack_fault::output:
      case pack_fault::choice:
      case pack_fault::input:
      case pack_fault::writer:
        break;
    }
    return false;
  }
  summary->nearest_pixels = reader.nearest_pixels();
  summary->background_pixels = reader.background_pixels();
  return true;
}

}  // namespace

bool pack_folder(const std::string &folder, const pack_folder_options &options, std::vector<uint8_t> *dcc,
                 pack_summary *summary, pack_folder_notes *notes, pack_error *error) {
  *summary = pack_summary();
  *notes = pack_folder_notes();
  try {
    return packed(folder, options, dcc, summary, notes, error);
  } catch (const std::bad_alloc &) {
    return fail(error, pack_fault::loader, folder + ": out of memory reading the folder");
  }
}
