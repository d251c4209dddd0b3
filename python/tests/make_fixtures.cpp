// make_fixtures OUTDIR [SEED...]: the Python tests' DCC files, made by the
// project's writer from the tests' seeded animations: random-S.dcc for each
// seed S (by default the ones below), of several directions whose frames
// move, change size and orientation and carry optional bytes and header
// values of every width, in every compression flag; seed 61 with frames of no
// pixels.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dcc_encoder.h"
#include "dcc_fixture_animation.h"

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: make_fixtures OUTDIR [SEED...]\n");
    return 2;
  }
  dcc_fixture_options options;
  options.max_directions = 4;
  options.max_frames = 6;
  options.max_side = 30;
  std::vector<uint32_t> seeds = {3u, 11u, 29u, 47u, 61u};
  if (argc > 2) seeds.clear();
  for (int i = 2; i < argc; ++i) seeds.push_back(static_cast<uint32_t>(std::strtoul(argv[i], nullptr, 10)));
  for (uint32_t seed : seeds) {
    options.empty_frames = seed == 61u;
    std::vector<uint8_t> bytes;
    std::string error;
    if (!dcc_encode(dcc_fixture_random_animation(seed, options), &bytes, &error)) {
      std::fprintf(stderr, "make_fixtures: seed %u: %s\n", seed, error.c_str());
      return 1;
    }
    const std::string path = std::string(argv[1]) + "/random-" + std::to_string(seed) + ".dcc";
    FILE *out = std::fopen(path.c_str(), "wb");
    if (!out || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() || std::fclose(out) != 0) {
      std::fprintf(stderr, "make_fixtures: can't write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
