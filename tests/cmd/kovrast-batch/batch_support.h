// What the kovrast-batch tests stand on: scratch folders, files, the built
// commands run as processes (also on a terminal of their own), and DCC
// animations made with the project's writer, with the frames kovrast draws
// for them.
#ifndef KOVRAST_TESTS_BATCH_SUPPORT_H
#define KOVRAST_TESTS_BATCH_SUPPORT_H

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "dcc_encoder.h"
#include "temp_dir.h"

namespace batch_test {

namespace fs = std::filesystem;

using scratch = test::temp_dir;

void write_file(const fs::path &path, const std::vector<uint8_t> &bytes);
void write_text(const fs::path &path, const std::string &text, bool executable = false);
std::vector<uint8_t> read_file(const fs::path &path);
std::string read_text(const fs::path &path);

struct run_result {
  int status = -1;  // the exit status, or 128 + the signal that ended it
  std::string out, err;
};

// Runs `program` with `args` in `cwd`, standard input from /dev/null.
run_result run(const std::string &program, const std::vector<std::string> &args, const fs::path &cwd);
// The same on a terminal of its own (a pseudo-terminal for standard input,
// output and error): `out` is all that the terminal received.
run_result run_on_terminal(const std::string &program, const std::vector<std::string> &args, const fs::path &cwd);

// kovrast-batch and kovrast as built.
run_result batch(const std::vector<std::string> &args, const fs::path &cwd);
std::string kovrast_path();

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

// The names of the files in `folder` (not its folders), sorted.
std::vector<std::string> file_names(const fs::path &folder);
// The lines of `text` that contain `part`.
std::vector<std::string> lines_with(const std::string &text, const std::string &part);

}  // namespace batch_test

#endif
