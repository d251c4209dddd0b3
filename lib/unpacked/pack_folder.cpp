#include "pack_folder.h"

#include <algorithm>
#include <new>

#include "dcc_format.h"
#include "dcc_output_names.h"
#include "report_parser.h"
#include "sheet_frames.h"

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

  // With the frames of the sheet, those are handed over in place of images.
  void take_sheet(sheet_frames *sheet) {
    sheet_ = sheet;
    nearest_pixels_ = sheet->nearest_pixels;
    background_pixels_ = sheet->background_pixels;
  }

  // The frames of a sheet not read, each compared with its image as that is
  // read; the first that differs is named in notes->newer_sheet_frame.
  void compare_with(const sheet_frames *sheet) { compared_ = sheet; }

  bool load(int d, std::vector<std::vector<uint8_t>> *images, pack_error *error) {
    if (sheet_ != nullptr) {
      std::vector<std::vector<uint8_t>> &cut = sheet_->images[static_cast<size_t>(d)];
      for (size_t f = 0; f < cut.size(); ++f) {
        images->push_back(std::move(cut[f]));
        paths_[static_cast<size_t>(d)].push_back(folder_ + "/" + sheet_->page_images[static_cast<size_t>(d)][f] +
                                                 " (" + dcc_frame_image_stem(d, static_cast<int>(f)) + ")");
      }
      return true;
    }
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
        if (compared_ != nullptr && notes_->newer_sheet_frame.empty() &&
            compared_->images[static_cast<size_t>(d)][f] != picture.image.pixels)
          notes_->newer_sheet_frame = dcc_frame_image_stem(d, static_cast<int>(f));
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
  sheet_frames *sheet_ = nullptr;
  const sheet_frames *compared_ = nullptr;
  // One list per direction, made at construction so that load can index by direction at once.
  std::vector<std::vector<std::string>> paths_;
  int64_t nearest_pixels_ = 0, background_pixels_ = 0;
};

// Whether *any image of a frame with images is in the folder, and the latest
// modification time among them. False with the error when the folder cannot
// be read.
bool frame_images_there(const std::string &folder, const std::vector<int> &frames, bool *any, int64_t *latest,
                        pack_error *error) {
  *any = false;
  *latest = 0;
  for (const char *extension : {"pcx", "png"}) {
    std::vector<frame_image> listed;
    if (!list_frame_images(folder, &listed, error, extension)) return false;
    for (const frame_image &image : listed) {
      if (static_cast<size_t>(image.direction) >= frames.size() || image.frame >= frames[image.direction]) continue;
      int64_t when = 0;
      if (!file_modified_at(folder + "/" + image.name, &when)) continue;
      *any = true;
      *latest = std::max(*latest, when);
    }
  }
  return true;
}

bool packed(const std::string &folder, const pack_folder_options &options, std::vector<uint8_t> *dcc,
            pack_summary *summary, pack_folder_notes *notes, pack_error *error) {
  const std::string report_path = folder + "/" + DCC_REPORT_FILE_NAME;
  dcc_report report;
  try {
    if (!read_report_file(report_path, &report, error)) return false;
  } catch (const std::bad_alloc &) {
    return fail(error, pack_fault::loader, report_path + ": out of memory reading the report");
  }
  const pack_file_input &in = report.facts;
  pack_error refused;
  if (!pack_check(in, &refused))
    return fail(error, pack_fault::loader,
                report_path + ":" + std::to_string(line_of(report, refused)) + ": " + refused.text);
  palette8 palette;
  if (!read_folder_palette(folder, &palette, error)) return false;
  std::vector<int> frames_with_images;
  for (const pack_direction_input &dir : in.directions)
    frames_with_images.push_back(pack_has_images(pack_direction_box(dir)) ? static_cast<int>(dir.frames.size()) : 0);
  bool images_there = false;
  int64_t images_latest = 0;
  if (!frame_images_there(folder, frames_with_images, &images_there, &images_latest, error)) return false;
  const bool has_sheet = folder_has_sheet(folder);
  notes->sheet_read = options.from_sheet || (has_sheet && !images_there);
  image_reader reader(folder, in, palette, options.images, notes);
  sheet_frames sheet;
  std::string newest_page;  // of a sheet not read
  if (notes->sheet_read) {
    if (!read_sheet_frames(folder, in, palette, &sheet, error)) return false;
    reader.take_sheet(&sheet);
    notes->outside_pixels = sheet.outside_pixels;
    notes->first_outside_x = sheet.first_outside_x, notes->first_outside_y = sheet.first_outside_y;
    notes->sheet = folder + "/" + (sheet.first_outside_image.empty() ? SHEET_IMAGE_NAME : sheet.first_outside_image);
  } else {
    // A sheet modified after the images is told where it is not theirs:
    // where its frames differ, or where it cannot be read to tell.
    int64_t sheet_time = 0;
    if (has_sheet && latest_sheet_image(folder, &sheet_time, &newest_page) && sheet_time > images_latest) {
      pack_error unread_sheet;
      if (read_sheet_frames(folder, in, palette, &sheet, &unread_sheet))
        reader.compare_with(&sheet);
      else
        notes->newer_sheet = newest_page;
    }
    std::vector<frame_image> unread;
    if (!unexpected_frame_images(folder, frames_with_images, &unread, error)) return false;
    for (const frame_image &image : unread) notes->unread.push_back(folder + "/" + image.name);
  }

  // The images are read on this thread, one after the other, while the
  // directions already read are packed.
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
  if (!notes->newer_sheet_frame.empty()) notes->newer_sheet = newest_page;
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
