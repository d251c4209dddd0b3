// What the kovrast-pack tests share: temporary folders, the built commands run
// as processes, a palette of the tests' own, folders unpacked by the built
// kovrast from files made by the project's writer, and images written and
// read with the libraries.
#ifndef KOVRAST_TESTS_PACK_SUPPORT_H
#define KOVRAST_TESTS_PACK_SUPPORT_H

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "dcc_encoder.h"
#include "image.h"
#include "temp_dir.h"

namespace pack_test {

namespace fs = std::filesystem;

using test::temp_dir;

struct run_result {
  int status = -1;  // exit status, -1 when the process did not exit
  std::string out, err;
};

// Runs `program` with `args` in `cwd`.
run_result run(const std::string &program, const std::vector<std::string> &args, const fs::path &cwd);

void write_file(const fs::path &path, const std::vector<uint8_t> &bytes);
void write_text(const fs::path &path, const std::string &text);
std::vector<uint8_t> read_file(const fs::path &path);
std::string read_text(const fs::path &path);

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
std::vector<std::string> images_in(const fs::path &dir, const std::string &extension = ".pcx");

// Empty when the PCX images of two folders are the same files, byte for byte.
std::string same_images(const fs::path &a, const fs::path &b);

// A report without what packing recomputes: the stream sizes and the bits
// read of them, and the pixel-values table.
std::string without_recomputed(const std::string &report);

// An 8-bit PCX image as kovrast writes it (the graphics library's save_pcx,
// the palette shifted to 6 bits), and read back with its load_pcx.
void write_pcx(const fs::path &path, const indexed_image &image, const palette8 &palette);
indexed_image load_pcx_indexes(const fs::path &path);

// PNG images written with libpng: colour_type and bit depth as libpng names
// them; `rows` holds the samples already packed as the type and depth need.
struct png_layout {
  int width = 0, height = 0, colour_type = 0, bit_depth = 8;
  bool interlaced = false;
  std::vector<rgb8> palette;          // for indexed images
  std::vector<uint8_t> palette_alpha;  // tRNS of indexed images
  bool transparent_grey = false;       // tRNS of a grey image
  uint16_t grey = 0;
  std::vector<std::vector<uint8_t>> rows;
};
void write_png(const fs::path &path, const png_layout &layout);

// A small animation of the tests: `directions` of `frames` frames of a figure
// that moves, with up to four colours a cell.
dcc_enc_file small_animation(int directions, int frames, int compression_flag = 3);

}  // namespace pack_test

#endif
