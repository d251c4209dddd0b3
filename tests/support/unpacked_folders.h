// What the kovrast-pack tests share: a palette of the tests' own, folders
// unpacked by the built kovrast from files made by the project's writer, PCX
// images written and read with the graphics library, and a small animation;
// folders, files, processes and PNG images from the tests' own library.
#ifndef KOVRAST_TESTS_PACK_SUPPORT_H
#define KOVRAST_TESTS_PACK_SUPPORT_H

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "dcc_encoder.h"
#include "files.h"
#include "image.h"
#include "png_writer.h"
#include "process.h"
#include "temp_dir.h"

namespace pack_test {

namespace fs = std::filesystem;

using test::file_names;
using test::png_layout;
using test::read_file;
using test::read_text;
using test::run;
using test::run_result;
using test::temp_dir;
using test::write_file;
using test::write_png;
using test::write_text;

// The tests' palette: every index a different colour, the low two bits of
// each component set (so that the images' 6-bit palette differs from it).
palette8 test_palette();
std::vector<uint8_t> palette_bytes(const palette8 &palette);  // act1.dat

// The file written by the project's writer into `dir`/NAME.dcc, unpacked by
// the built kovrast in `dir`/NAME/ with act1.dat and report.txt. Empty when
// all went well, else what failed.
std::string unpack(const dcc_enc_file &file, const fs::path &dir, const std::string &name,
                   const palette8 &palette = test_palette());

// kovrast run on `dcc` in a fresh folder `out` (made here) with act1.dat.
std::string decode(const fs::path &dcc, const fs::path &out, const palette8 &palette = test_palette());

// The frame image names of a folder ("dNN-fNNN.pcx" or ".png"), sorted.
inline std::vector<std::string> images_in(const fs::path &dir, const std::string &extension = ".pcx") {
  return file_names(dir, extension);
}

// Empty when the PCX images of two folders are the same files, byte for byte.
std::string same_images(const fs::path &a, const fs::path &b);

// A report without what packing recomputes: the stream sizes and the bits
// read of them, and the pixel-values table.
std::string without_recomputed(const std::string &report);

// An 8-bit PCX image as kovrast writes it (the graphics library's save_pcx,
// the palette shifted to 6 bits), and read back with its load_pcx.
void write_pcx(const fs::path &path, const indexed_image &image, const palette8 &palette);
indexed_image load_pcx_indexes(const fs::path &path);

// A small animation of the tests: `directions` of `frames` frames of a figure
// that moves, with up to four colours a cell.
dcc_enc_file small_animation(int directions, int frames, int compression_flag = 3);

// A picture of twin_width x twin_height that reads differently by its indexes
// and by its colours, against the tests' palette with index 9 made the same
// colour as index 5: twin_indexes, and twin_by_colour as it reads by colour.
palette8 palette_with_a_twin();
constexpr int twin_width = 3, twin_height = 2;
extern const std::vector<uint8_t> twin_indexes, twin_by_colour;
indexed_image twin_picture(const std::vector<uint8_t> &pixels);

}  // namespace pack_test

#endif
