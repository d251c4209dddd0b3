// File header (bytes, little-endian):
//   0 file_signature (1), 1 version (1), 2 directions (1), 3 frames_per_dir (4),
//   7 tag (4), 11 final_dc6_size (4), 15 dir_offset[directions] (4 each), the
//   byte offset of each direction from the start of the file.
//
// Direction header (bits, least significant first): outsize_coded (32),
// compression_flag (2), then seven 4-bit width codes: variable0, width,
// height, xoffset, yoffset, optional_bytes, coded_bytes.
//
// Frame header, one per frame right behind the previous one: the seven fields
// at the widths their codes give (xoffset and yoffset two's complement), then
// bottom_up (1 bit).
//
// Sections behind the last frame header: when any frame has optional bytes,
// zero bits up to the next byte boundary and every frame's optional bytes in
// frame order; the 20-bit stream sizes (equal_cell when compression_flag has
// bit 1, pixel_mask always, encoding_type and raw_pixel when it has bit 0);
// the 256-bit pixel-values map, bit i set when palette index i is used.
#include "dcc_enc_header.h"

#include <algorithm>

namespace {

int code_for_bits(int bits) {
  int code = 0;
  while (dcc_width_table[code] < bits) ++code;  // callers never ask for more than 32
  return code;
}

int bit_length(uint64_t v) {
  int n = 0;
  while (v != 0) {
    ++n;
    v >>= 1;
  }
  return n;
}

void put_le32(std::vector<uint8_t> *out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

int dcc_enc_unsigned_width_code(uint64_t value) { return code_for_bits(bit_length(value)); }

int dcc_enc_signed_width_code(int64_t value) {
  if (value == 0) return 0;
  // A two's-complement field of n bits holds -2^(n-1) to 2^(n-1) - 1.
  uint64_t magnitude = value < 0 ? ~static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  return code_for_bits(bit_length(magnitude) + 1);
}

void dcc_enc_choose_width_codes(const dcc_enc_direction &direction, uint8_t codes[DCC_NB_FRAME_FIELDS]) {
  std::fill(codes, codes + DCC_NB_FRAME_FIELDS, uint8_t{0});
  auto widen = [codes](dcc_frame_field field, int code) {
    if (code > codes[field]) codes[field] = static_cast<uint8_t>(code);
  };
  for (const dcc_enc_frame &f : direction.frames) {
    widen(DCC_FIELD_VARIABLE0, dcc_enc_unsigned_width_code(f.variable0));
    widen(DCC_FIELD_WIDTH, dcc_enc_unsigned_width_code(f.width));
    widen(DCC_FIELD_HEIGHT, dcc_enc_unsigned_width_code(f.height));
    widen(DCC_FIELD_XOFFSET, dcc_enc_signed_width_code(f.xoffset));
    widen(DCC_FIELD_YOFFSET, dcc_enc_signed_width_code(f.yoffset));
    widen(DCC_FIELD_OPTIONAL_BYTES, dcc_enc_unsigned_width_code(f.optional_bytes));
    widen(DCC_FIELD_CODED_BYTES, dcc_enc_unsigned_width_code(f.coded_bytes));
  }
}

void dcc_enc_write_file_header(const dcc_file_facts &file, const std::vector<uint32_t> &offsets,
                               std::vector<uint8_t> *out) {
  out->push_back(file.file_signature);
  out->push_back(file.version);
  out->push_back(static_cast<uint8_t>(offsets.size()));
  put_le32(out, static_cast<uint32_t>(file.frames_per_dir));
  put_le32(out, static_cast<uint32_t>(file.tag));
  put_le32(out, static_cast<uint32_t>(file.final_dc6_size));
  for (uint32_t offset : offsets) put_le32(out, offset);
}

void dcc_enc_write_headers(const dcc_direction_facts &header, const std::vector<dcc_enc_frame> &frames,
                           dcc_bit_writer *out) {
  out->put(header.outsize_coded, DCC_OUTSIZE_CODED_BITS);
  out->put(header.compression_flag, DCC_COMPRESSION_FLAG_BITS);
  for (uint8_t code : header.width_codes) out->put(code, DCC_WIDTH_CODE_BITS);
  for (const dcc_enc_frame &f : frames) {
    const uint32_t values[DCC_NB_FRAME_FIELDS] = {
        f.variable0, f.width, f.height, static_cast<uint32_t>(f.xoffset), static_cast<uint32_t>(f.yoffset),
        f.optional_bytes, f.coded_bytes};
    // The low bits of a two's-complement value are its field of that width.
    for (int i = 0; i < DCC_NB_FRAME_FIELDS; ++i) out->put(values[i], dcc_width_table[header.width_codes[i]]);
    out->put(f.bottom_up != 0 ? 1u : 0u, DCC_BOTTOM_UP_BITS);
  }
}

void dcc_enc_write_optional_bytes(const dcc_enc_direction &direction, dcc_bit_writer *out) {
  bool any = false;
  for (const dcc_enc_frame &f : direction.frames) any = any || !f.optional.empty();
  if (!any) return;
  out->align();
  for (const dcc_enc_frame &f : direction.frames)
    for (uint8_t b : f.optional) out->put_byte(b);
}

void dcc_enc_write_stream_sizes(uint32_t compression_flag, const dcc_enc_stream_sizes &sizes,
                                dcc_bit_writer *out) {
  if (compression_flag & DCC_FLAG_EQUAL_CELL) out->put(sizes.equal_cell, DCC_STREAM_SIZE_BITS);
  out->put(sizes.pixel_mask, DCC_STREAM_SIZE_BITS);
  if (compression_flag & DCC_FLAG_RAW_ENCODING) {
    out->put(sizes.encoding_type, DCC_STREAM_SIZE_BITS);
    out->put(sizes.raw_pixel, DCC_STREAM_SIZE_BITS);
  }
}

void dcc_enc_write_pixel_values(const bool used[DCC_PALETTE_SIZE], dcc_bit_writer *out) {
  for (int i = 0; i < DCC_PALETTE_SIZE; ++i) out->put(used[i] ? 1u : 0u, 1);
}
