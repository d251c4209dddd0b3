// Caps on what a file can make the decoder allocate, and the one checked size
// product that every length from the file goes through before it reaches an
// allocation or a graphics-library call.
#ifndef KOVRAST_DCC_LIMITS_H
#define KOVRAST_DCC_LIMITS_H

#include <cstdint>

// A bitmap side above this cannot be written: PCX stores sizes in 16 bits.
constexpr int64_t DCC_MAX_BITMAP_SIDE = 65535;

// Bytes that the bitmaps and cell grids of all decoded directions may hold
// together. Every frame is kept as a copy of its direction box until the
// record is released, so a file of a few bytes could otherwise ask for more
// memory than any machine has (two tiny frames far apart, 256 frames per
// direction). Kept below 2^31 so that each bitmap's width x height also fits
// the library's int arithmetic.
#ifndef DCC_MAX_DECODE_BYTES
#define DCC_MAX_DECODE_BYTES (int64_t{2047} << 20)
#endif
#ifdef DCC_DECODE_CAP_SET_BY_TEST
// A test build of the decoder stages whose cap a test sets, to try the budget
// at its edge with files of a few bytes.
extern int64_t dcc_max_decode_bytes;
#else
constexpr int64_t dcc_max_decode_bytes = DCC_MAX_DECODE_BYTES;
static_assert(dcc_max_decode_bytes < (int64_t{1} << 31), "bitmap sizes must fit an int");
#endif

// *out = a x b when both are non-negative and the product is at most cap.
inline bool dcc_size_product(int64_t a, int64_t b, int64_t cap, int64_t *out) {
  int64_t product;
  if (a < 0 || b < 0 || __builtin_mul_overflow(a, b, &product) || product > cap) return false;
  *out = product;
  return true;
}

#endif
