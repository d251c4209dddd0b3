// What the .aseprite tests share: animations made by the project's writer and
// unpacked by the built kovrast, their sprites written by lib/aseprite, the
// sprites packed back, and the packed files decoded by the library's front
// door; a kovrast sprite taken into the tests' own writer's record, as the
// editor takes a file in before it saves it again.
#ifndef KOVRAST_TESTS_ASEPRITE_TEST_SUPPORT_H
#define KOVRAST_TESTS_ASEPRITE_TEST_SUPPORT_H

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "ase_test_writer.h"
#include "dcc_encoder.h"
#include "dcc_pack.h"
#include "image.h"

namespace asetest {

namespace fs = std::filesystem;

palette8 palette();

// Two directions of three frames, every cell of at most three colours (so
// that packing keeps every pixel), the frames moving about.
dcc_enc_file small_animation();

// The file written into `dir`/NAME.dcc and unpacked by the built kovrast into
// `dir`/NAME (act1.dat, report.txt, the frames). Empty when all went well.
std::string unpack(const dcc_enc_file &file, const fs::path &dir, const std::string &name);

// The sprite of an unpacked folder, as lib/aseprite writes it. Empty when all went well.
std::string sprite_of(const fs::path &folder, std::vector<uint8_t> *sprite, uint16_t delay = 100);

// The folder packed as kovrast-pack packs it.
std::string pack_of_folder(const fs::path &folder, std::vector<uint8_t> *dcc);

struct packed_sprite {
  std::string error;  // empty when packed
  std::vector<uint8_t> dcc;
  pack_summary summary;
  int boxes_grown = 0;
  int64_t nearest_pixels = 0;
};
packed_sprite pack_sprite(const std::vector<uint8_t> &sprite, bool smallest = false);

// A kovrast sprite as the editor holds it once it has read it.
sprite editable(const std::vector<uint8_t> &kovrast_sprite);

// A decoded file through the front door: its report and frames.
struct decoded {
  std::string failure;  // empty when decoded whole
  std::string report;
  int directions = 0, frames = 0;
  struct direction {
    int32_t x = 0, y = 0, width = 0, height = 0;  // the direction box
    std::vector<std::vector<uint8_t>> frames;     // at the direction box's size
  };
  std::vector<direction> dirs;
  // The pixel at sprite coordinates (x, y) of frame f of direction d, 0 outside its box.
  uint8_t at(int d, int f, int32_t x, int32_t y) const;
};
decoded decode(const std::vector<uint8_t> &dcc);

}  // namespace asetest

#endif
