// The fixed-layout parts of a DCC file: the file header with its direction
// offsets, and of each direction the header, the frame headers and the
// sections in front of the pixel streams.
#ifndef KOVRAST_DCC_ENC_HEADER_H
#define KOVRAST_DCC_ENC_HEADER_H

#include <cstdint>
#include <string>
#include <vector>

#include "dcc_bit_writer.h"
#include "dcc_encoder.h"

// The smallest width code whose field holds `value` as an unsigned number,
// or as a two's-complement number of the field's width. 0 for the value 0.
int dcc_enc_unsigned_width_code(uint64_t value);
int dcc_enc_signed_width_code(int64_t value);

// Width codes of one direction, in header order.
enum dcc_enc_field { DCC_ENC_VARIABLE0, DCC_ENC_WIDTH, DCC_ENC_HEIGHT, DCC_ENC_XOFFSET,
                     DCC_ENC_YOFFSET, DCC_ENC_OPTIONAL_BYTES, DCC_ENC_CODED_BYTES, DCC_ENC_NB_FIELDS };
struct dcc_enc_width_codes {
  int code[DCC_ENC_NB_FIELDS] = {0, 0, 0, 0, 0, 0, 0};
};

// For each field the smallest code that holds the value of every frame.
dcc_enc_width_codes dcc_enc_choose_width_codes(const dcc_enc_direction &direction);

// The 15-byte file header and one 4-byte offset per direction.
void dcc_enc_write_file_header(const dcc_enc_file_header &file, int32_t frames_per_dir,
                               const std::vector<uint32_t> &offsets, std::vector<uint8_t> *out);

// Direction header (62 bits) followed by the frame headers.
void dcc_enc_write_headers(const dcc_enc_direction &direction, const dcc_enc_width_codes &codes,
                           dcc_bit_writer *out);

// The optional bytes of all frames, byte-aligned, when any frame has some.
void dcc_enc_write_optional_bytes(const dcc_enc_direction &direction, dcc_bit_writer *out);

// The 20-bit sizes of the streams that the compression flag keeps.
struct dcc_enc_stream_sizes {
  uint32_t equal_cell = 0, pixel_mask = 0, encoding_type = 0, raw_pixel = 0;
};
void dcc_enc_write_stream_sizes(int compression_flag, const dcc_enc_stream_sizes &sizes,
                                dcc_bit_writer *out);

// The 256-bit map of the palette indexes that the direction uses.
void dcc_enc_write_pixel_values(const bool used[DCC_PALETTE_SIZE], dcc_bit_writer *out);

#endif
