// Small DCC files made by the project's writer: the fuzz corpus seeds and the
// files that the damage sweep cuts and flips. Every compression flag, optional
// bytes, both orientations, frames that move, grow and shrink, cells of one to
// four colours, carried-over and cleared cells, several directions.
#ifndef KOVRAST_FUZZ_DCC_SEEDS_H
#define KOVRAST_FUZZ_DCC_SEEDS_H

#include <cstdint>
#include <string>
#include <vector>

struct dcc_seed {
  std::string name;            // a file name, "<what>.dcc"
  std::vector<uint8_t> bytes;  // the whole file
};

// The same files, byte for byte, on every run and platform. Aborts with a
// message on standard error when the writer refuses one of them.
std::vector<dcc_seed> dcc_seed_files();

#endif
