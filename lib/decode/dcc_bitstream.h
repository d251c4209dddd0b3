// Bitstream cursor and the two readers, the only code that touches file bytes.
//
// Every DCC field is read least significant bit first, within a byte and within
// a value: a value of n bits is the next n bits of the stream taken as a
// little-endian bit string, zero-extended, or sign-extended for signed fields
// (two's complement of the field's own width).
#ifndef KOVRAST_DECODE_DCC_BITSTREAM_H
#define KOVRAST_DECODE_DCC_BITSTREAM_H

#include <cstdint>

#include "dcc_format.h"

// A cursor over a run of bits inside the file image; it does not own the bytes.
// A stream may start in the middle of a byte: `data` then points at the byte of
// its first bit and `cur_bit` starts at that bit's index. Invariant:
// cur_bit_num == cur_byte * 8 + cur_bit - start bit, and cur_bit_num <= size.
struct dcc_bitstream_rec {
  const uint8_t *data;   // byte holding the stream's first bit
  uint32_t size;         // stream length in bits
  uint32_t cur_byte;     // byte, counted from data, of the next bit
  uint8_t cur_bit;       // 0..7, index of the next bit in that byte (0 = LSB)
  uint32_t cur_bit_num;  // bits consumed since the stream's first bit
};

// The start of every decoding call: clears dcc_error (the decoder's one
// table that changes, since the width table, dcc_width_table of
// dcc_format.h, is constant).
void dcc_reset_tables();

// Reads nb_bit bits (0 to 32) into *value, sign-extended when is_signed is
// nonzero. Returns 0, or 1 with its message in dcc_error; at the end of the
// stream *value keeps the bits taken before it.
int dcc_read_bits(dcc_bitstream_rec *bs, int nb_bit, int is_signed, uint32_t *value);
inline int dcc_read_bits(dcc_bitstream_rec *bs, int nb_bit, int is_signed, int32_t *value) {
  return dcc_read_bits(bs, nb_bit, is_signed, reinterpret_cast<uint32_t *>(value));
}

// Moves the cursor nb_bit bits on.
inline void dcc_advance_bits(dcc_bitstream_rec *bs, uint32_t nb_bit) {
  uint32_t bit = bs->cur_bit + nb_bit;
  bs->cur_byte += bit >> 3;
  bs->cur_bit = static_cast<uint8_t>(bit & 7);
  bs->cur_bit_num += nb_bit;
}

// The next bits of the stream, least significant first, without moving the
// cursor: while 64 bits or more are left, the 8 bytes from cur_byte hold at
// least the 57 bits from the cursor on, which *bits then holds in its low
// bits. False, with nothing read, when the stream is too close to its end.
inline bool dcc_peek_bits(const dcc_bitstream_rec *bs, uint64_t *bits) {
  if (bs->cur_bit_num >= bs->size || bs->size - bs->cur_bit_num < 64) return false;
  uint64_t word;
  __builtin_memcpy(&word, bs->data + bs->cur_byte, sizeof word);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  word = __builtin_bswap64(word);  // the first byte holds the lowest bits
#endif
  *bits = word >> bs->cur_bit;
  return true;
}

// The common case of a read of 0 to 32 bits, unsigned: while 64 bits or more
// are left, the bits wanted (at most 32) are among those dcc_peek_bits gives,
// so they are taken at once. False, with nothing read, when the stream is too
// close to its end.
inline bool dcc_read_bits_at_once(dcc_bitstream_rec *bs, int nb_bit, uint32_t *value) {
  uint64_t bits;
  if (!dcc_peek_bits(bs, &bits)) return false;
  *value = static_cast<uint32_t>(bits & ((uint64_t{1} << nb_bit) - 1));
  dcc_advance_bits(bs, static_cast<uint32_t>(nb_bit));
  return true;
}
constexpr int DCC_PEEK_BITS = 57;  // bits that dcc_peek_bits always gives

// dcc_read_bits of an unsigned value of 1 to 32 bits, inlined where cells and
// pixels are read.
inline int dcc_read_unsigned(dcc_bitstream_rec *bs, int nb_bit, uint32_t *value) {
  return dcc_read_bits_at_once(bs, nb_bit, value) ? 0 : dcc_read_bits(bs, nb_bit, 0, value);
}

// Copies nb_byte bytes from a byte-aligned cursor into dest. Returns 0, or 1
// with its message in dcc_error; at the end of the stream the bytes before the
// failing one are stored.
int dcc_read_bytes(dcc_bitstream_rec *bs, int nb_byte, uint8_t *dest);

// Advances a byte-aligned cursor by nb_byte bytes, failing exactly as
// dcc_read_bytes would (same tests, same messages) but copying nothing.
int dcc_skip_bytes(dcc_bitstream_rec *bs, uint32_t nb_byte);

// Bits left in the stream (0 once cur_bit_num has reached size).
inline uint32_t dcc_bits_left(const dcc_bitstream_rec *bs) {
  return bs->cur_bit_num >= bs->size ? 0 : bs->size - bs->cur_bit_num;
}

// Length in bits of a run of `bytes` bytes, as a cursor can hold it: a cursor
// counts at most UINT32_MAX bits (512 MiB), so a longer run is cut there.
inline uint32_t dcc_bits_of_bytes(int64_t bytes) {
  if (bytes <= 0) return 0;
  return bytes >= (int64_t{1} << 29) ? UINT32_MAX : static_cast<uint32_t>(bytes * 8);
}

#endif
