// Caps on what a file can make the decoder allocate, and the one checked size
// product that every length from the file goes through before it reaches an
// allocation or a graphics-library call.
#ifndef KOVRAST_DCC_LIMITS_H
#define KOVRAST_DCC_LIMITS_H

#include <cstdint>

// A bitmap side above this cannot be written: PCX stores sizes in 16 bits.
constexpr int64_t DCC_MAX_BITMAP_SIDE = 65535;

// Bytes that the bitmaps and cell grids of all decoded directions of one
// record may hold together: the record's `memory_cap`. Every frame is kept as
// a copy of its direction box until the record is released, so a file of a
// few bytes could otherwise ask for more memory than any machine has (two
// tiny frames far apart, 256 frames per direction). A cap stays below 2^31 so
// that each bitmap's width x height also fits the library's int arithmetic.
constexpr int64_t DCC_DEFAULT_MEMORY_CAP = int64_t{2047} << 20;
constexpr int64_t DCC_MEMORY_CAP_LIMIT = (int64_t{1} << 31) - 1;

// The cap that records made from now on start with (dcc_new_record), for
// callers that hold less memory than the default allows (a fuzzer's limit, a
// test at the edge). A value outside 0..DCC_MEMORY_CAP_LIMIT is taken to the
// nearer end. Process-wide; records made earlier keep their cap.
void dcc_set_default_memory_cap(int64_t bytes);
int64_t dcc_default_memory_cap();

// *out = a x b when both are non-negative and the product is at most cap.
inline bool dcc_size_product(int64_t a, int64_t b, int64_t cap, int64_t *out) {
  int64_t product;
  if (a < 0 || b < 0 || __builtin_mul_overflow(a, b, &product) || product > cap) return false;
  *out = product;
  return true;
}

#endif
