// The project's own DCC writer, the front door of lib/encode with dcc_pack.h
// (packing frame images back into a file). The library stands on the
// format's constants (lib/format) and the standard library alone, never on
// the decoder, so that tests make their files without it; it touches no file.
//
// dcc_encode turns directions of 8-bit frames into a DCC file that the decoder
// reads back pixel for pixel: the file header and direction offsets, each
// direction's header and frame headers, its optional bytes, stream sizes and
// pixel-values map, and the five pixel streams (equal_cell, pixel_mask,
// encoding_type, raw_pixel, pixel_code_and_displacment), all least significant
// bit first. Every frame is written losslessly; a frame that the format cannot
// carry losslessly (a cell of more than four colours that the decoder does not
// carry over as it stands) is refused, as is anything the decoder's record
// cannot hold.
//
// dcc_expected_frames tells what the decoder draws for such a file, so that
// tests can compare the images it writes with what they should be.
#ifndef KOVRAST_DCC_ENCODER_H
#define KOVRAST_DCC_ENCODER_H

#include <cstdint>
#include <string>
#include <vector>

#include "dcc_format.h"

// compression_flag of a direction: the one that makes it smallest.
constexpr int DCC_ENC_SMALLEST_FLAG = -1;

struct dcc_enc_frame {
  int32_t xoffset = 0, yoffset = 0;  // as stored in the frame header
  int32_t bottom_up = 0;             // 0: yoffset is the bottom row, 1: the top row
  uint32_t variable0 = 0, coded_bytes = 0;
  int32_t width = 0, height = 0;     // frame box size
  std::vector<uint8_t> pixels;       // width*height palette indexes, row by row, top row (ymin) first
  std::vector<uint8_t> optional_bytes;
};

struct dcc_enc_direction {
  std::vector<dcc_enc_frame> frames;
  // 0..3, written as given: 2 = the equal_cell stream, 1 = the encoding_type
  // and raw_pixel streams. DCC_ENC_SMALLEST_FLAG: the flag that makes this
  // direction smallest (the lowest such flag on a tie).
  int compression_flag = 3;
  uint32_t outsize_coded = 0;
  // The narrowest width code of each frame-header field (variable0, width,
  // height, xoffset, yoffset, optional_bytes, coded_bytes), 0 to 15: the
  // writer takes for each field the wider of this code and the smallest one
  // that holds every frame's value, so that a direction can keep the codes of
  // a file it was read from.
  int min_width_codes[7] = {0, 0, 0, 0, 0, 0, 0};
};

// The file header's own fields (the counts and offsets follow from the
// directions).
struct dcc_enc_file_header {
  uint8_t file_signature = 0x74, version = 6;
  int32_t tag = 1, final_dc6_size = 0;
};

struct dcc_enc_file : dcc_enc_file_header {
  std::vector<dcc_enc_direction> directions;  // all with the same number of frames
};

// Pixels of a direction box that the writer takes: it keeps a copy of the
// direction bitmap (one byte a pixel) while it plans the cells, beside the
// frames themselves.
constexpr int64_t DCC_ENC_MAX_BOX_PIXELS = int64_t{1} << 28;

// A refusal of the writer: what the format or the decoder's record cannot
// hold, and where.
struct dcc_enc_problem {
  int direction = -1, frame = -1;  // -1: not of one direction (frame)
  std::string what;                // without a line end
};

// The refusal as one message: "dcc_encode() : direction D, frame F: what\n"
// (the place left out where the problem has none).
std::string dcc_enc_message(const dcc_enc_problem &problem);

// Writes the file into *out (replacing its content). Returns false with a
// message in *error (which may be null) when the format or the decoder's
// record cannot hold it; what *out holds then is of no use.
bool dcc_encode(const dcc_enc_file &file, std::vector<uint8_t> *out, std::string *error);

// An inclusive box in sprite coordinates, as the decoder computes it.
struct dcc_enc_box {
  int32_t xmin = 0, ymin = 0, xmax = 0, ymax = 0, width = 0, height = 0;
};

// How one direction was written: where it lies, the width codes and stream
// sizes chosen, and how its cells were coded. Tests use it to check the file
// and to make sure that a set of animations reaches every way of coding a cell.
struct dcc_enc_direction_stats {
  uint32_t offset = 0, size = 0;  // bytes, from the start of the file
  int compression_flag = 0;       // as written
  dcc_enc_box box;                // the direction box (union of the frame boxes)
  int32_t nb_cells_w = 0, nb_cells_h = 0;  // buffer grid
  // Width codes of variable0, width, height, xoffset, yoffset, optional_bytes, coded_bytes.
  int width_codes[7] = {0, 0, 0, 0, 0, 0, 0};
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

// dcc_encode, also telling how each direction was written.
bool dcc_encode_with_stats(const dcc_enc_file &file, std::vector<uint8_t> *out,
                           std::vector<dcc_enc_direction_stats> *stats, std::string *error);

// One direction on its own: its bytes as they stand in a file from its
// offset on (they do not depend on where that is), and how it was written
// (stats->offset left 0). `index` is the direction's number in its file, for
// the problem. Directions written this way are put together by
// dcc_encode_assemble; dcc_encode is the two in one.
bool dcc_encode_direction(const dcc_enc_direction &direction, int index, std::vector<uint8_t> *bytes,
                          dcc_enc_direction_stats *stats, dcc_enc_problem *problem);

// The file: its header with frames_per_dir and the direction offsets, then
// the directions' bytes in order. False when the file would pass the
// decoder's counts or 32-bit offsets.
bool dcc_encode_assemble(const dcc_enc_file_header &header, int32_t frames_per_dir,
                         const std::vector<std::vector<uint8_t>> &directions, std::vector<uint8_t> *out,
                         dcc_enc_problem *problem);

// What the decoder draws: for direction d, frame f, an image of the direction
// box size (row-major, top row first) as the decoder's second stage produces
// it. The writer is lossless, so this is each frame's own pixels at their place
// in the direction box and 0 elsewhere (carried-over cells carry exactly the
// pixels that the frame has there). Meaningful for a file that dcc_encode accepts.
struct dcc_enc_image {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> pixels;
};
std::vector<std::vector<dcc_enc_image>> dcc_expected_frames(const dcc_enc_file &file);

// The box that the decoder computes for a frame from its header fields;
// false when the computation would leave 32-bit arithmetic.
bool dcc_enc_frame_box(const dcc_enc_frame &frame, dcc_enc_box *box);

#endif
