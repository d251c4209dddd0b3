// A reader of DCC files for the writer's own tests, made independently of the
// writer (and of the decoder, so that the writer can be tested without it):
// it follows the format step by step and draws every frame the way the
// decoder's two stages do. A file that it cannot read, or whose streams are
// not consumed the way the decoder checks, gives a message.
#ifndef KOVRAST_DCC_FIXTURE_READER_H
#define KOVRAST_DCC_FIXTURE_READER_H

#include <cstdint>
#include <string>
#include <vector>

#include "dcc_encoder.h"

struct dcc_fixture_frame_header {
  uint32_t variable0 = 0, width = 0, height = 0, optional_bytes = 0, coded_bytes = 0;
  int32_t xoffset = 0, yoffset = 0, bottom_up = 0;
  std::vector<uint8_t> optional_data;
};

struct dcc_fixture_direction {
  uint32_t outsize_coded = 0, compression_flag = 0;
  uint32_t width_codes[7] = {0, 0, 0, 0, 0, 0, 0};
  uint32_t stream_sizes[4] = {0, 0, 0, 0};  // equal_cell, pixel_mask, encoding_type, raw_pixel
  std::vector<uint8_t> pixel_values;        // the palette indexes the map sets
  std::vector<dcc_fixture_frame_header> frames;
  dcc_box_rec box = {};
  std::vector<dcc_enc_image> images;        // as the decoder draws them
  int nb_entries = 0;
};

struct dcc_fixture_file {
  uint8_t file_signature = 0, version = 0, directions = 0;
  int32_t frames_per_dir = 0, tag = 0, final_dc6_size = 0;
  std::vector<int32_t> dir_offsets;
  std::vector<dcc_fixture_direction> dirs;
};

// Widths of the pieces of a frame span `length` pixels long starting `offset`
// pixels past the direction box's edge, as the decoder cuts frames into cells.
std::vector<int32_t> dcc_fixture_cut(int32_t offset, int32_t length);

// Reads the whole file; false with a message in *error.
bool dcc_fixture_read(const std::vector<uint8_t> &bytes, dcc_fixture_file *file, std::string *error);

#endif
