// front_door_sample FOLDER: writes FOLDER/sample.dcc, an animation made by
// the project's writer, and FOLDER/frames.expected, what the library's
// example (examples/library/frames.c) must print for it, worked out from the
// frames given to the writer rather than from any decoding.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "dcc_encoder.h"
#include "dcc_fixture_animation.h"

// Encodes before it opens either file, so a failed encoding leaves the folder as it was. It then
// describes the same in-memory animation as text, two passes over each direction's frames. Exit
// status is 2 for a wrong argument count, 1 when encoding, opening or closing fails.
int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: front_door_sample FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1];
  dcc_fixture_options options;
  options.max_directions = 3;
  options.max_frames = 5;
  const dcc_enc_file file = dcc_fixture_random_animation(7, options);
  std::vector<uint8_t> bytes;
  std::string error;
  if (!dcc_encode(file, &bytes, &error)) {
    std::fprintf(stderr, "front_door_sample: %s\n", error.c_str());
    return 1;
  }
  std::FILE *dcc = std::fopen((folder + "/sample.dcc").c_str(), "wb");
  std::FILE *expected = std::fopen((folder + "/frames.expected").c_str(), "w");
  if (!dcc || !expected) return 1;
  std::fwrite(bytes.data(), 1, bytes.size(), dcc);

  const auto images = dcc_expected_frames(file);
  // Direction 0 sets the frame count used to index every direction; with no directions it is 0.
  const size_t frames = file.directions.empty() ? 0 : file.directions[0].frames.size();
  std::fprintf(expected, "kovrast %s: %zu directions of %zu frames\n", KOVRAST_VERSION, file.directions.size(), frames);
  for (size_t d = 0; d < file.directions.size(); ++d) {
    std::vector<dcc_box_rec> boxes(frames);
    // Only the minimum corner is folded in, hence the INT32_MAX start; the printed size comes from
    // the image.
    dcc_box_rec dir{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN, 0, 0};
    for (size_t f = 0; f < frames; ++f) {
      boxes[f] = dcc_frame_box(file.directions[d].frames[f]);
      dir.xmin = std::min(dir.xmin, boxes[f].xmin);
      dir.ymin = std::min(dir.ymin, boxes[f].ymin);
    }
    // A second pass, because positions need the corner of all the frames: a frame at xmin -3 in a
    // direction starting at -10 prints 7.
    for (size_t f = 0; f < frames; ++f) {
      const dcc_enc_image &image = images[d][f];
      // 32-bit FNV-1a over all pixels, zeros included, wrapping modulo 2^32; drawn counts the
      // nonzero ones.
      uint32_t hash = 2166136261u, drawn = 0;
      for (uint8_t p : image.pixels) {
        hash = (hash ^ p) * 16777619u;
        drawn += p != 0;
      }
      std::fprintf(expected, "d%02zu f%03zu: %d x %d at (%d, %d) of %d x %d, %u drawn, hash %08x\n", d, f,
                   boxes[f].width, boxes[f].height, boxes[f].xmin - dir.xmin, boxes[f].ymin - dir.ymin, image.width,
                   image.height, drawn, hash);
    }
  }
  // Closing flushes buffered output, so a write failing only then still gives 1.
  return std::fclose(dcc) == 0 && std::fclose(expected) == 0 ? 0 : 1;
}
