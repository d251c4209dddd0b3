// The round trip kovrast, kovrast-pack, kovrast through the built commands on
// random valid files whose frames the decoder draws partly by carrying cells
// over (frame boxes that move, grow and shrink; cells of up to 25 colours):
// every image comes back byte for byte, nothing is reduced, and --exact
// packs every such folder.
#include <gtest/gtest.h>

#include <algorithm>

#include "dcc_fixture_carried.h"
#include "unpacked_folders.h"

namespace {

using namespace pack_test;

run_result pack(const std::vector<std::string> &args, const fs::path &cwd) { return run(KOVRAST_PACK_EXE, args, cwd); }

// Unpacks `dcc`, packs the folder with `options`, unpacks again: empty when
// the images are the same, and the reports but for what packing recomputes
// (with --smallest, the width codes and compression flags too).
std::string round_trip(const fs::path &dcc, const fs::path &dir, const std::vector<std::string> &options) {
  std::string failed = decode(dcc, dir / "first");
  if (!failed.empty()) return failed;
  std::vector<std::string> args = options;
  args.insert(args.end(), {"first", "packed.dcc"});
  const run_result r = pack(args, dir);
  if (r.status != 0) return "kovrast-pack ended with status " + std::to_string(r.status) + ": " + r.err;
  if (r.err.find("cells reduced to 4 colours: 0 of") == std::string::npos) return "cells reduced: " + r.err;
  failed = decode(dir / "packed.dcc", dir / "again");
  if (!failed.empty()) return "the packed file: " + failed;
  failed = same_images(dir / "first", dir / "again");
  if (!failed.empty()) return failed;
  const bool smallest = std::find(options.begin(), options.end(), "--smallest") != options.end();
  if (!smallest && without_recomputed(read_text(dir / "again" / "report.txt")) !=
                       without_recomputed(read_text(dir / "first" / "report.txt")))
    return "the reports differ";
  return "";
}

TEST(PackRoundTrip, EveryFileThatKovrastDecodesComesBackByteForByte) {
  for (uint32_t seed = 1; seed <= 120; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(dcc_encode(dcc_fixture_carried_animation(seed, dcc_fixture_carried_options()), &bytes, &error))
        << error;
    temp_dir dir;
    write_file(dir.path / "original.dcc", bytes);
    EXPECT_EQ(round_trip(dir.path / "original.dcc", dir.path, {seed % 3 == 0 ? "--smallest" : "--exact"}), "");
  }
}

// The first random file whose untouched folder came back with other pixels:
// cells that the file carries over with five to seven colours.
TEST(PackRoundTrip, CarriedCellsOfMoreThanFourColoursStayAsTheyAre) {
  const fs::path fixture = fs::path(KOVRAST_PACK_FIXTURES) / "carried-cells.dcc";
  for (const std::vector<std::string> &options :
       {std::vector<std::string>{}, {"--exact"}, {"--smallest"}}) {
    SCOPED_TRACE(options.empty() ? "no option" : options[0]);
    temp_dir dir;
    EXPECT_EQ(round_trip(fixture, dir.path, options), "");
  }
}

}  // namespace
