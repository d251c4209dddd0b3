// The writer's records: what it is given (a file of directions of frames, each
// the header facts of lib/format with what the facts do not hold: pixels and
// optional bytes) and how it tells what it wrote; it tells a refusal as a
// pack_error (pack_error.h) of the kind `writer`. The writer's entry points
// (dcc_encoder.h) and its stages stand on these.
#ifndef KOVRAST_ENCODE_DCC_ENC_TYPES_H
#define KOVRAST_ENCODE_DCC_ENC_TYPES_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "dcc_facts.h"
#include "dcc_format.h"
#include "dcc_geometry.h"
#include "pack_error.h"

// A frame: its header fields as they are written, its pixels and its optional
// bytes. The frame box is the one its fields give (dcc_frame_box); `pixels`
// holds width * height palette indexes, row by row, the top row (ymin) first;
// `optional` holds optional_bytes bytes.
struct dcc_enc_frame : dcc_frame_facts {
  std::vector<uint8_t> pixels;
  std::vector<uint8_t> optional;

  dcc_enc_frame() : dcc_frame_facts() {}
  explicit dcc_enc_frame(const dcc_frame_facts &facts) : dcc_frame_facts(facts) {}
  // The optional bytes, and optional_bytes their count.
  void set_optional(std::vector<uint8_t> bytes) {
    optional = std::move(bytes);
    optional_bytes = static_cast<uint32_t>(optional.size());
  }
};

// A direction: its header and its frames. compression_flag (0 to 3) is
// written as given, unless smallest_flag asks for the flag that makes the
// direction smallest (the lowest such flag on a tie). width_codes are the
// narrowest codes of each field: the writer takes for each field the wider of
// this code and the smallest one that holds every frame's value, so that a
// direction can keep the codes of a file it was read from.
struct dcc_enc_direction : dcc_direction_facts {
  std::vector<dcc_enc_frame> frames;
  bool smallest_flag = false;

  dcc_enc_direction() : dcc_direction_facts{0, DCC_FLAG_EQUAL_CELL | DCC_FLAG_RAW_ENCODING, {}} {}
  explicit dcc_enc_direction(const dcc_direction_facts &facts) : dcc_direction_facts(facts) {}
};

// A file. Its header's counts are the directions' (frames_per_dir that of
// every direction; `facts.frames_per_dir` is written only for a file without
// directions); every other field of `facts` is written as given.
struct dcc_enc_file {
  dcc_file_facts facts = {0x74, 6, 0, 0, 1, 0};
  std::vector<dcc_enc_direction> directions;  // all with the same number of frames
};

// How one direction was written: where it lies, its header as written (the
// width codes and compression flag chosen), the stream sizes, and how its
// cells were coded. Tests use it to check the file and to make sure that a set
// of animations reaches every way of coding a cell.
struct dcc_enc_direction_stats {
  uint32_t offset = 0, size = 0;  // bytes, from the start of the file
  dcc_direction_facts header = {};  // as written
  dcc_box_rec box = {};             // the direction box (union of the frame boxes)
  int32_t nb_cells_w = 0, nb_cells_h = 0;  // buffer grid
  int nb_pixel_values = 0;        // palette indexes set in the pixel-values map
  uint32_t equal_cell_bits = 0, pixel_mask_bits = 0, encoding_type_bits = 0, raw_pixel_bits = 0;
  uint32_t increment_bits = 0, pixel_code_bits = 0;  // the two parts of pixel_code_and_displacment
  // Cells by how they were coded. A cell is either carried over (unchanged),
  // cleared (colour 0, no entry, a size other than the last one there), or
  // gets a pixel-buffer entry.
  int nb_cells = 0, nb_unchanged_cells = 0, nb_cleared_cells = 0, nb_pixel_entries = 0;
  int nb_moved_cells = 0;         // unchanged cells carried from another place
  int nb_fill_entries = 0, nb_one_bit_entries = 0, nb_two_bit_entries = 0;  // by pixel code width
  int nb_raw_entries = 0, nb_increment_entries = 0;  // entries whose mask is not 0, by value coding
  int nb_partial_masks = 0;       // entries of a later visit whose mask keeps some earlier colours
  int nb_ended_lists = 0;         // value lists closed early (colour index 0 left to the last bits)
};

// An image of the direction box's size, row-major, top row first.
struct dcc_enc_image {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> pixels;
};

#endif
