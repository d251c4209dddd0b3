// What the kovrast-batch tests stand on: the built commands, DCC animations
// made with the project's writer, the tests' palette, and a few readings of
// text; scratch folders, files, processes (also on a terminal of their own)
// and the PNG and GIF readers from the tests' own library.
#ifndef KOVRAST_TESTS_BATCH_SUPPORT_H
#define KOVRAST_TESTS_BATCH_SUPPORT_H

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "dcc_encoder.h"
#include "files.h"
#include "image_readers.h"
#include "process.h"
#include "temp_dir.h"

namespace batch_test {

namespace fs = std::filesystem;

using scratch = test::temp_dir;

using test::file_names;
using test::gif_frame;
using test::gif_read;
using test::png_read;
using test::read_file;
using test::read_gif;
using test::read_png;
using test::read_text;
using test::run;
using test::run_on_terminal;
using test::run_result;
using test::write_file;
using test::write_text;

// kovrast-batch and kovrast as built.
run_result batch(const std::vector<std::string> &args, const fs::path &cwd);
std::string kovrast_path();

// kovrast-batch run as batch() runs it, with *peak_kib: the largest resident
// memory of it or of any of its children, in KiB, as the kernel counts it.
run_result batch_measured(const std::vector<std::string> &args, const fs::path &cwd, long *peak_kib);

// An animation of `directions` x `frames`: frame f of direction d has three
// colours (0 and two indexes that name d and f) in a box that moves with f.
// Directions listed in `empty` have frames 0 pixels wide.
dcc_enc_file animation(int directions, int frames, const std::vector<int> &empty = {});
std::vector<uint8_t> encode(const dcc_enc_file &file);

// The palette file of the tests: 8-bit components that 6-bit rounding changes
// (red i, green 255 - i, blue 4i + 3), as act1.dat stores them (blue, green, red).
std::vector<uint8_t> palette_bytes();
struct rgb {
  uint8_t r, g, b;
  bool operator==(const rgb &o) const { return r == o.r && g == o.g && b == o.b; }
};
rgb palette_colour(int index);

// The lines of `text` that contain `part`.
std::vector<std::string> lines_with(const std::string &text, const std::string &part);

}  // namespace batch_test

#endif
