// aseprite_bench FOLDER [RUNS]: the .aseprite sprite of a folder that kovrast
// unpacked, against what it is measured by, each the median of RUNS timed
// runs (default 5) in this process, files written beside the folder:
//
//   sheet        the sprite sheet as kovrast-batch --sheet writes it: the PCX
//                frames read, laid out, composed and written as sheet.png
//   sprite       animation.aseprite: the report and PCX frames read, the
//                sprite written
//   pack folder  the folder packed as kovrast-pack packs it
//   pack sprite  animation.aseprite read, flattened and packed
//
// It prints one line per figure, in seconds, and the sizes of the outputs;
// the two packs must give the same bytes.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "aseprite_pack_input.h"
#include "aseprite_source.h"
#include "atomic_file.h"
#include "frame_image_list.h"
#include "pack_folder.h"
#include "pcx_file.h"
#include "png_file.h"
#include "sheet_layout.h"
#include "sprite_sheet.h"

namespace {

double median_seconds(int runs, const std::function<bool()> &run) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    if (!run()) std::exit(1);
    times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

bool fail(const std::string &what) {
  std::fprintf(stderr, "aseprite_bench: %s\n", what.c_str());
  return false;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: aseprite_bench FOLDER [RUNS]\n");
    return 2;
  }
  const std::string folder = argv[1];
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  const std::string sheet_path = folder + ".sheet.png", sprite_path = folder + ".aseprite";
  std::string error;

  const double sheet = median_seconds(runs, [&] {
    std::vector<frame_image> images;
    palette8 palette;
    pack_error unlisted;
    if (!list_frame_images(folder, &images, &unlisted)) return fail(unlisted.text);
    if (!read_folder_palette(folder, &palette, &unlisted)) return fail(unlisted.text);
    std::vector<std::vector<indexed_image>> directions;
    for (const frame_image &image : images) {
      if (static_cast<size_t>(image.direction) >= directions.size()) directions.resize(image.direction + 1);
      auto &frames = directions[static_cast<size_t>(image.direction)];
      if (static_cast<size_t>(image.frame) >= frames.size()) frames.resize(image.frame + 1);
      palette8 six;
      pack_error read_error;
      if (!read_pcx(folder + "/" + image.name, &frames[static_cast<size_t>(image.frame)], &six, &read_error))
        return fail(read_error.text);
    }
    pack_error write_error;
    return write_png_export(sheet_path, compose_sheet(directions, sheet_grid_index(palette)), palette, &write_error) ||
           fail(write_error.text);
  });

  std::vector<uint8_t> sprite;
  const double write = median_seconds(runs, [&] {
    ase_source source;
    if (!ase_source_of_folder(folder, &source, &error) || !ase_write_sprite(source, ase_write_options(), &sprite, &error))
      return fail(error);
    pack_error write_error;
    return write_file_atomically(sprite_path, sprite.data(), sprite.size(), &write_error) || fail(write_error.text);
  });

  std::vector<uint8_t> from_folder, from_sprite;
  const double pack_dir = median_seconds(runs, [&] {
    pack_summary summary;
    pack_folder_notes notes;
    pack_error refused;
    return pack_folder(folder, pack_folder_options(), &from_folder, &summary, &notes, &refused) || fail(refused.text);
  });
  const double pack_sprite = median_seconds(runs, [&] {
    pack_summary summary;
    std::vector<std::string> notes;
    ase_pack_error refused;
    return ase_pack_sprite(sprite_path, pack_options(), &from_sprite, &summary, &notes, &refused) ||
           fail(refused.text);
  });
  if (from_folder != from_sprite) return fail("the sprite packs into other bytes than the folder"), 1;
  std::printf("sheet        %.4f s\nsprite       %.4f s  (%zu bytes)\npack folder  %.4f s\npack sprite  %.4f s\n",
              sheet, write, sprite.size(), pack_dir, pack_sprite);
  return 0;
}
