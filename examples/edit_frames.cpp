// Edits the frames of a folder unpacked by kovrast, as a user would in an
// image editor, for the demonstration and the benchmark of kovrast-pack; and
// shows two such folders side by side.
//
//   kovrast_edit_frames gradient FOLDER [INDEX...]
//       paints a rainbow over every pixel of the given palette indexes
//       (default 70 and 77, the walker's shirt: ramps 8 and 9 of the example's
//       palette) in every frame image, each pixel a hue of its own along the
//       diagonal, and saves the frame as an RGBA PNG in place of its PCX image.
//       The colours are not the palette's, and a cell of the shirt gets more
//       than four of them: kovrast-pack must match and reduce them.
//   kovrast_edit_frames noise FOLDER
//       gives every 4 x 4 cell of the direction grid 16 different palette
//       indexes (1 to 255), no two cells alike, in every frame image, saved as
//       an indexed PNG with the folder's palette in place of its PCX image.
//   kovrast_edit_frames canvas WIDTH HEIGHT OUT.dcc
//       writes, with the project's writer, a DCC file of one direction of one
//       frame of WIDTH x HEIGHT pixels, each 4 x 4 cell of one colour.
//   kovrast_edit_frames sheets LEFT RIGHT OUT.png
//       the contact sheets of two unpacked folders (every frame, one row per
//       direction, each read as kovrast-pack reads it), side by side and
//       scaled up three times, as an RGBA PNG.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <string>
#include <vector>

#include "atomic_file.h"
#include "contact_sheet.h"
#include "dcc_encoder.h"
#include "dcc_output_names.h"
#include "palette_file.h"
#include "png_file.h"
#include "report_parser.h"
#include "unpacked_folder.h"

namespace {

constexpr int sheet_scale = 3;
constexpr int sheet_gap = 12;  // pixels between the two sheets

int fail(const std::string &what) {
  std::fprintf(stderr, "kovrast_edit_frames: %s\n", what.c_str());
  return 1;
}

struct folder {
  std::string path;
  palette8 palette;
  dcc_report report;
};

bool open_folder(const std::string &path, folder *out, std::string *error) {
  out->path = path;
  pack_error refused;
  if (!read_palette_file(path + "/" + DCC_PALETTE_FILE_NAME, &out->palette, &refused) ||
      !read_report_file(path + "/" + DCC_REPORT_FILE_NAME, &out->report, &refused)) {
    *error = refused.text;
    return false;
  }
  return true;
}

// Calls edit(d, f, picture) for every frame image of the folder.
template <typename Edit>
bool each_image(const folder &dir, Edit edit, std::string *error) {
  for (size_t d = 0; d < dir.report.facts.directions.size(); ++d) {
    const pack_direction_input &rd = dir.report.facts.directions[d];
    const dcc_box_rec box = pack_direction_box(rd);
    if (!pack_has_images(box)) continue;
    for (size_t f = 0; f < rd.frames.size(); ++f) {
      frame_picture picture;
      frame_image_choice choice;
      pack_error failed;
      if (!load_frame_picture(dir.path, static_cast<int>(d), static_cast<int>(f), box.width, box.height, dir.palette,
                              image_kind::any, &picture, &choice, &failed)) {
        *error = failed.text;
        return false;
      }
      if (!edit(static_cast<int>(d), static_cast<int>(f), picture)) return false;
    }
  }
  return true;
}

// The frame saved as PNG in place of its PCX image.
bool replace_with_png(const folder &dir, int d, int f, const std::string &written, std::string *error) {
  const std::string pcx = dir.path + "/" + dcc_frame_image_name(d, f, "pcx");
  if (std::remove(pcx.c_str()) != 0 && errno != ENOENT) {
    *error = pcx + ": can't remove it after writing " + written;
    return false;
  }
  return true;
}

rgb8 hue(double h) {
  // h in turns; full saturation and value.
  h -= std::floor(h);
  const double r = std::fabs(h * 6 - 3) - 1, g = 2 - std::fabs(h * 6 - 2), b = 2 - std::fabs(h * 6 - 4);
  auto c = [](double v) { return static_cast<uint8_t>(std::lround(255 * std::min(1.0, std::max(0.0, v)))); };
  return {c(r), c(g), c(b)};
}

int gradient(const std::string &path, const std::vector<int> &indexes) {
  folder dir;
  std::string error;
  if (!open_folder(path, &dir, &error)) return fail(error);
  bool paint[256] = {};
  for (int i : indexes) paint[i & 255] = true;
  int64_t painted = 0;
  int frames = 0;
  auto edit = [&](int d, int f, const frame_picture &picture) {
    const indexed_image &im = picture.image;
    rgba_image out(im.width, im.height);
    for (int32_t y = 0; y < im.height; ++y)
      for (int32_t x = 0; x < im.width; ++x) {
        const uint8_t index = im.at(x, y);
        uint8_t *p = out.at(x, y);
        if (index == 0) continue;  // transparent
        const rgb8 c = paint[index] ? hue((x + y) / 24.0) : dir.palette[index];
        painted += paint[index] ? 1 : 0;
        p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = 255;
      }
    const std::string png = dir.path + "/" + dcc_frame_image_name(d, f, "png");
    ++frames;
    return write_png_rgba(png, out, &error) && replace_with_png(dir, d, f, png, &error);
  };
  if (!each_image(dir, edit, &error)) return fail(error);
  std::printf("painted a rainbow over %lld pixels of %d frames (RGBA PNG images)\n", static_cast<long long>(painted),
              frames);
  return 0;
}

int noise(const std::string &path) {
  folder dir;
  std::string error;
  if (!open_folder(path, &dir, &error)) return fail(error);
  int frames = 0;
  auto edit = [&](int d, int f, frame_picture &picture) {
    indexed_image &im = picture.image;
    for (int32_t cy = 0; cy < im.height; cy += 4)
      for (int32_t cx = 0; cx < im.width; cx += 4) {
        // 16 different indexes, drawn from a generator seeded by the cell and
        // the frame, so that no two cells are alike.
        uint32_t state = (static_cast<uint32_t>(cx) * 2654435761u) ^ (static_cast<uint32_t>(cy) * 40503u) ^
                         (static_cast<uint32_t>(f) * 97u + static_cast<uint32_t>(d) * 131071u);
        bool used[256] = {};
        for (int k = 0; k < 16; ++k) {
          uint8_t v;
          do {
            state = state * 1664525u + 1013904223u;
            v = static_cast<uint8_t>(1 + (state >> 24) % 255);
          } while (used[v]);
          used[v] = true;
          const int32_t x = cx + k % 4, y = cy + k / 4;
          if (x < im.width && y < im.height) im.at(x, y) = v;
        }
      }
    const std::string png = dir.path + "/" + dcc_frame_image_name(d, f, "png");
    ++frames;
    pack_error written;
    if (!write_png_indexed(png, im, dir.palette, true, &written)) {
      error = written.text;
      return false;
    }
    return replace_with_png(dir, d, f, png, &error);
  };
  if (!each_image(dir, edit, &error)) return fail(error);
  std::printf("gave every cell of %d frames 16 colours (indexed PNG images)\n", frames);
  return 0;
}

int canvas(int32_t width, int32_t height, const std::string &out) {
  if (width < 1 || height < 1 || width > 4096 || height > 4096) return fail("a canvas is 1 to 4096 pixels a side");
  dcc_enc_file file;
  dcc_enc_direction dir;
  dcc_enc_frame frame;
  frame.width = static_cast<uint32_t>(width);
  frame.height = static_cast<uint32_t>(height);
  frame.yoffset = height - 1;
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) frame.pixels.push_back(static_cast<uint8_t>(1 + (x / 4 + y / 4) % 255));
  dir.frames.push_back(frame);
  file.directions.push_back(dir);
  std::vector<uint8_t> bytes;
  std::string error;
  if (!dcc_encode(file, &bytes, &error)) return fail(error);
  pack_error written;
  if (!write_file_atomically(out, bytes.data(), bytes.size(), &written)) return fail(written.text);
  std::printf("wrote %s: one frame of %d x %d pixels, %zu bytes\n", out.c_str(), width, height, bytes.size());
  return 0;
}

rgba_image scaled(const rgba_image &in, int k) {
  rgba_image out(in.width * k, in.height * k);
  for (int32_t y = 0; y < out.height; ++y)
    for (int32_t x = 0; x < out.width; ++x) std::copy_n(in.at(x / k, y / k), 4, out.at(x, y));
  return out;
}

int sheets(const std::string &left, const std::string &right, const std::string &out) {
  rgba_image sheet[2];
  const std::string paths[2] = {left, right};
  for (int i = 0; i < 2; ++i) {
    folder dir;
    std::string error;
    if (!open_folder(paths[i], &dir, &error)) return fail(error);
    std::vector<std::vector<indexed_image>> frames(dir.report.facts.directions.size());
    auto keep = [&](int d, int, frame_picture &picture) {
      frames[static_cast<size_t>(d)].push_back(std::move(picture.image));
      return true;
    };
    if (!each_image(dir, keep, &error)) return fail(error);
    sheet[i] = scaled(make_contact_sheet(frames, dir.palette), sheet_scale);
  }
  rgba_image both(sheet[0].width + sheet_gap + sheet[1].width, std::max(sheet[0].height, sheet[1].height));
  paste(sheet[0], 0, 0, &both);
  paste(sheet[1], sheet[0].width + sheet_gap, 0, &both);
  std::string error;
  if (!write_png_rgba(out, both, &error)) return fail(error);
  std::printf("wrote %s: %s on the left, %s on the right (%d x %d pixels)\n", out.c_str(), left.c_str(),
              right.c_str(), both.width, both.height);
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  const std::string what = argc > 1 ? argv[1] : "";
  if (what == "gradient" && argc >= 3) {
    std::vector<int> indexes;
    for (int i = 3; i < argc; ++i) indexes.push_back(std::atoi(argv[i]));
    if (indexes.empty()) indexes = {70, 77};
    return gradient(argv[2], indexes);
  }
  if (what == "noise" && argc == 3) return noise(argv[2]);
  if (what == "canvas" && argc == 5) return canvas(std::atoi(argv[2]), std::atoi(argv[3]), argv[4]);
  if (what == "sheets" && argc == 5) return sheets(argv[2], argv[3], argv[4]);
  std::fprintf(stderr,
               "usage: kovrast_edit_frames gradient FOLDER [INDEX...]\n"
               "       kovrast_edit_frames noise FOLDER\n"
               "       kovrast_edit_frames canvas WIDTH HEIGHT OUT.dcc\n"
               "       kovrast_edit_frames sheets LEFT RIGHT OUT.png\n");
  return 2;
}
