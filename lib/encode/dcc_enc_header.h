// The fixed-layout parts of a DCC file: the file header with its direction
// offsets, and of each direction the header, the frame headers and the
// sections in front of the pixel streams.
#ifndef KOVRAST_ENCODE_DCC_ENC_HEADER_H
#define KOVRAST_ENCODE_DCC_ENC_HEADER_H

#include <cstdint>
#include <string>
#include <vector>

#include "dcc_bit_writer.h"
#include "dcc_enc_types.h"

// The smallest width code whose field holds `value` as an unsigned number,
// or as a two's-complement number of the field's width. 0 for the value 0.
int dcc_enc_unsigned_width_code(uint64_t value);
int dcc_enc_signed_width_code(int64_t value);

// For each field (by dcc_frame_field) the smallest code that holds the value
// of every frame, into codes.
void dcc_enc_choose_width_codes(const dcc_enc_direction &direction, uint8_t codes[DCC_NB_FRAME_FIELDS]);

// The 15-byte file header (its direction count that of `offsets`) and one
// 4-byte offset per direction.
void dcc_enc_write_file_header(const dcc_file_facts &file, const std::vector<uint32_t> &offsets,
                               std::vector<uint8_t> *out);

// The direction header as `header` gives it (62 bits), followed by the
// headers of the direction's frames at its width codes.
void dcc_enc_write_headers(const dcc_direction_facts &header, const std::vector<dcc_enc_frame> &frames,
                           dcc_bit_writer *out);

// The optional bytes of all frames, byte-aligned, when any frame has some.
void dcc_enc_write_optional_bytes(const dcc_enc_direction &direction, dcc_bit_writer *out);

// The 20-bit sizes of the streams that the compression flag keeps.
struct dcc_enc_stream_sizes {
  uint32_t equal_cell = 0, pixel_mask = 0, encoding_type = 0, raw_pixel = 0;
};
void dcc_enc_write_stream_sizes(uint32_t compression_flag, const dcc_enc_stream_sizes &sizes,
                                dcc_bit_writer *out);

// The 256-bit map of the palette indexes that the direction uses.
void dcc_enc_write_pixel_values(const bool used[DCC_PALETTE_SIZE], dcc_bit_writer *out);

#endif
