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
// cannot hold and any direction that kovrast would refuse for its size (a box
// side past DCC_MAX_BITMAP_SIDE, frames past DCC_MEMORY_CAP: dcc_size_limits.h).
//
// dcc_expected_frames tells what the decoder draws for such a file, so that
// tests can compare the images it writes with what they should be.
#ifndef KOVRAST_ENCODE_DCC_ENCODER_H
#define KOVRAST_ENCODE_DCC_ENCODER_H

#include <cstdint>
#include <string>
#include <vector>

#include "dcc_enc_types.h"

// Whether the decoder holds a direction of `frames` frames whose box is `box`
// (the union of their boxes): each side at most DCC_MAX_BITMAP_SIDE, the kept
// copies of its frames at most DCC_MEMORY_CAP bytes (dcc_size_limits.h). The
// writer refuses what it does not; so does packing, before any image is read.
// False with the problem, of direction `index`.
bool dcc_enc_direction_fits(const dcc_box_rec &box, size_t frames, int index, pack_error *problem);

// The refusal as one message: "dcc_encode() : direction D, frame F: what\n"
// (the place left out where the problem has none).
std::string dcc_enc_message(const pack_error &problem);

// Writes the file into *out (replacing its content). Returns false with a
// message in *error (which may be null) when the format or the decoder's
// record cannot hold it; what *out holds then is of no use.
bool dcc_encode(const dcc_enc_file &file, std::vector<uint8_t> *out, std::string *error);

// dcc_encode, also telling how each direction was written.
bool dcc_encode_with_stats(const dcc_enc_file &file, std::vector<uint8_t> *out,
                           std::vector<dcc_enc_direction_stats> *stats, std::string *error);

// One direction on its own: its bytes as they stand in a file from its
// offset on (they do not depend on where that is), and how it was written
// (stats->offset left 0). `index` is the direction's number in its file, for
// the problem. Directions written this way are put together by
// dcc_encode_assemble; dcc_encode is the two in one.
bool dcc_encode_direction(const dcc_enc_direction &direction, int index, std::vector<uint8_t> *bytes,
                          dcc_enc_direction_stats *stats, pack_error *problem);

// The file: its header (the directions counted from `directions`, every
// other field as `header` gives it) and the direction offsets, then the
// directions' bytes in order. False when the file would pass the decoder's
// counts or 32-bit offsets.
bool dcc_encode_assemble(const dcc_file_facts &header, const std::vector<std::vector<uint8_t>> &directions,
                         std::vector<uint8_t> *out, pack_error *problem);

// What the decoder draws: for direction d, frame f, an image of the direction
// box size (row-major, top row first) as the decoder's second stage produces
// it. The writer is lossless, so this is each frame's own pixels at their place
// in the direction box and 0 elsewhere (carried-over cells carry exactly the
// pixels that the frame has there). Meaningful for a file that dcc_encode accepts.
std::vector<std::vector<dcc_enc_image>> dcc_expected_frames(const dcc_enc_file &file);

#endif
