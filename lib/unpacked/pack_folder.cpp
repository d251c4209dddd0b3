/*
 * Turns an unpacked folder into the bytes of a DCC file, running its steps from cheap to costly:
 * report, checks of its facts, palette, list of image files, total of pixels, and only then the
 * images. The packing pulls the images through a callback into image_reader, which also remembers
 * the path behind each frame, so that an error with only a direction and a frame can be told
 * against a file. Each step that fails leaves its message in *error and ends the run.
 */
#include "pack_folder.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "dcc_format.h"
#include "dcc_output_names.h"
#include "pcx_file.h"
#include "report_parser.h"

namespace {

// The report's line "directions     = %i".
constexpr int directions_line = 3;

}  // namespace

// Copies without checking: the casts of signature and version lose nothing only because the parser
// has refused values outside 0 to 255. A frame's width and height are not passed on by themselves;
// its box carries the size.
pack_file_input pack_input_of(const dcc_report &report) {
  pack_file_input in;
  in.file_signature = static_cast<uint8_t>(report.file_signature);
  in.version = static_cast<uint8_t>(report.version);
  in.tag = report.tag;
  in.final_dc6_size = report.final_dc6_size;
  in.frames_per_dir = report.frames_per_dir;
  for (const report_direction &rd : report.directions) {
    pack_direction_input dir;
    dir.compression_flag = rd.compression_flag;
    dir.outsize_coded = rd.outsize_coded;
    std::copy(rd.width_codes, rd.width_codes + DCC_NB_FRAME_FIELDS, dir.width_codes);
    dir.box = rd.box;
    for (const report_frame &fr : rd.frames) {
      pack_frame_facts frame;
      frame.xoffset = fr.xoffset;
      frame.yoffset = fr.yoffset;
      frame.bottom_up = fr.bottom_up;
      frame.variable0 = fr.variable0;
      frame.coded_bytes = fr.coded_bytes;
      frame.box = fr.box;
      // The names cross here: the packing's optional_bytes takes the bytes themselves, while the
      // report's field of that name is only their count.
      frame.optional_bytes = fr.optional;
      dir.frames.push_back(std::move(frame));
    }
    in.directions.push_back(std::move(dir));
  }
  return in;
}

namespace {

// The report line that an error of the packing's checks is about: its
// frame's, its direction's, or for the file the line of the directions.
int line_of(const dcc_report &report, const pack_error &e) {
  if (e.direction < 0 || static_cast<size_t>(e.direction) >= report.directions.size()) return directions_line;
  const report_direction &dir = report.directions[static_cast<size_t>(e.direction)];
  if (e.frame < 0 || static_cast<size_t>(e.frame) >= dir.frames.size()) return dir.line;
  return dir.frames[static_cast<size_t>(e.frame)].line;
}

// The frame images of the folder, read direction by direction as the
// packing asks for them; the path of every image read is kept for messages.
class image_reader {
 public:
  image_reader(const std::string &folder, const dcc_report &report, const palette8 &palette, image_kind kind)
      : folder_(folder), report_(report), palette_(palette), kind_(kind), paths_(report.directions.size()) {}

  // Appends the images of direction d in frame order. On false, the images of the frames before
  // the failing one stay in *images, and only the error's text is set here.
  bool load(int d, std::vector<std::vector<uint8_t>> *images, pack_error *error) {
    const report_direction &rd = report_.directions[static_cast<size_t>(d)];
    if (rd.box.width <= 0 || rd.box.height <= 0) return true;
    // The product fits because packed() refuses a direction box of more than PACK_MAX_PIXELS
    // before a reader exists.
    const size_t image_bytes = static_cast<size_t>(rd.box.width) * static_cast<size_t>(rd.box.height);
    for (size_t f = 0; f < rd.frames.size(); ++f) {
      frame_picture picture;
      try {
        if (!load_frame_picture(folder_, d, static_cast<int>(f), rd.box.width, rd.box.height, palette_, kind_,
                                &picture, &error->text))
          return false;
        // Only the pixels are moved out; the picture's path, counts and choice are still needed
        // below.
        images->push_back(std::move(picture.image.pixels));
        paths_[static_cast<size_t>(d)].push_back(picture.path);
      } catch (const std::bad_alloc &) {
        // The picture may have no path yet when memory runs out, so the name is built from the
        // numbers. The bytes told are those of the frames before this one: at frame 2 of 100 x 50
        // pixels, 2 * 5000 = 10000.
        error->text = folder_ + "/" + frame_image_name(d, static_cast<int>(f), "pcx") +
                      ": out of memory reading the image of " + std::to_string(rd.box.width) + " x " +
                      std::to_string(rd.box.height) + " pixels, with " + std::to_string(f * image_bytes) +
                      " bytes of images of its direction read";
        return false;
      }
      nearest_pixels_ += picture.nearest_pixels;
      background_pixels_ += picture.background_pixels;
      if (!picture.choice.empty()) std::fprintf(stderr, "kovrast-pack: %s\n", picture.choice.c_str());
    }
    return true;
  }

  // The image that packing read for frame f of direction d.
  std::string path(int d, int f) const {
    // Paths are added in frame order, so index f is frame f. A frame that was not read has no
    // entry and gets its PCX name instead.
    const std::vector<std::string> &p = paths_[static_cast<size_t>(d)];
    return static_cast<size_t>(f) < p.size() ? p[static_cast<size_t>(f)]
                                             : folder_ + "/" + frame_image_name(d, f, "pcx");
  }
  int64_t nearest_pixels() const { return nearest_pixels_; }
  int64_t background_pixels() const { return background_pixels_; }

 private:
  // References, not copies: the folder name, report and palette must outlive the reader.
  const std::string &folder_;
  const dcc_report &report_;
  const palette8 &palette_;
  image_kind kind_;
  // One list per direction, made at construction so that load can index by direction at once.
  std::vector<std::vector<std::string>> paths_;
  int64_t nearest_pixels_ = 0, background_pixels_ = 0;
};

bool packed(const std::string &folder, const pack_folder_options &options, const std::string &output,
            std::vector<uint8_t> *dcc, pack_summary *summary, std::string *error) {
  const std::string report_path = folder + "/" + DCC_REPORT_FILE_NAME;
  dcc_report report;
  try {
    if (!read_report_file(report_path, &report, error)) return false;
  } catch (const std::bad_alloc &) {
    *error = report_path + ": out of memory reading the report";
    return false;
  }
  // The check needs only the report's facts, so a report that cannot be packed is refused before
  // the palette or the folder's images are looked at.
  const pack_file_input in = pack_input_of(report);
  pack_error refused;
  if (!pack_check(in, &refused)) {
    *error = report_path + ":" + std::to_string(line_of(report, refused)) + ": " + refused.text;
    return false;
  }
  palette8 palette;
  if (!read_folder_palette(folder, &palette, error)) return false;
  std::vector<int> frames_with_images;
  // A direction without pixels expects 0 images, so an image file found for it is listed as
  // unexpected.
  for (const report_direction &dir : report.directions)
    frames_with_images.push_back(dir.box.width > 0 && dir.box.height > 0 ? static_cast<int>(dir.frames.size()) : 0);
  std::vector<frame_image> unread;
  if (!unexpected_frame_images(folder, frames_with_images, &unread, error)) return false;
  for (const frame_image &image : unread)
    std::fprintf(stderr, "kovrast-pack: %s/%s: not the image of a frame of the report; not read\n", folder.c_str(),
                 image.name.c_str());

  // The images' sizes, before any is read.
  int64_t pixels = 0;
  for (const report_direction &dir : report.directions) {
    if (dir.box.width <= 0 || dir.box.height <= 0) continue;
    // Widened before multiplying, since two 32-bit sizes can give a product past 32 bits.
    const int64_t one = int64_t{dir.box.width} * dir.box.height;
    pixels += one * static_cast<int64_t>(dir.frames.size());
    // The running total is tested inside the loop so that the message names the direction that
    // passes the limit of 2146435072. With 256 frames of 1000 x 1000 each direction adds
    // 256000000: eight make 2048000000 and pass, the ninth makes 2304000000 and is refused. One
    // image is tested by itself too, as a direction without frames adds nothing to the total.
    if (one > PACK_MAX_PIXELS || pixels > PACK_MAX_PIXELS) {
      *error = report_path + ":" + std::to_string(dir.line) + ": frame images of " + std::to_string(dir.box.width) +
               " x " + std::to_string(dir.box.height) + " pixels: the file's images would hold more than the " +
               std::to_string(PACK_MAX_PIXELS) + " pixels that are read";
      return false;
    }
  }
  if (!start_graphics(error)) return false;

  // The images are read on this thread, one after the other, while the
  // directions already read are packed: the graphics library that reads PCX
  // images is not made for threads.
  image_reader reader(folder, report, palette, options.images);
  // Holds the reader by reference, so the reader must live until the packing returns; its paths
  // and counts are used after that as well.
  const pack_image_loader load = [&reader](int d, std::vector<std::vector<uint8_t>> *images, pack_error *e) {
    return reader.load(d, images, e);
  };
  if (!pack_file_loading(in, load, palette, options, dcc, summary, &refused)) {
    // The fault decides what the message is told against: the image of a frame, the folder, or the
    // output file. A loader's text is passed on as it stands.
    switch (refused.fault) {
      case pack_fault::loader:
        *error = refused.text;
        break;
      case pack_fault::colours:
        *error = reader.path(refused.direction, refused.frame) + ": " + refused.text + " (--exact)";
        break;
      case pack_fault::memory:
        *error = folder + ": " + refused.text;
        break;
      case pack_fault::input:
      case pack_fault::writer:
        // A negative direction is the animation as a whole, and a negative frame leaves the frame
        // out of the message. Direction 3 with frame 12 reads "direction 3, frame 12: ".
        if (refused.direction < 0)
          *error = output + ": the writer refuses the animation: " + refused.text;
        else
          *error = output + ": the writer refuses direction " + std::to_string(refused.direction) + ", " +
                   (refused.frame >= 0 ? "frame " + std::to_string(refused.frame) + ": " : std::string()) +
                   refused.text;
        break;
    }
    return false;
  }
  // The reader does this counting while it loads, so its totals are taken after the packing has
  // returned with success.
  summary->nearest_pixels = reader.nearest_pixels();
  summary->background_pixels = reader.background_pixels();
  return true;
}

}  // namespace

bool pack_folder(const std::string &folder, const pack_folder_options &options, const std::string &output,
                 std::vector<uint8_t> *dcc, pack_summary *summary, std::string *error) {
  *summary = pack_summary();
  // Catches what the narrower handlers for the report and the images do not, such as running out
  // of memory while the report is copied into the packing's input.
  try {
    return packed(folder, options, output, dcc, summary, error);
  } catch (const std::bad_alloc &) {
    *error = folder + ": out of memory reading the folder";
    return false;
  }
}
