// The caps on what a DCC file can make any part of kovrast hold, and the one
// checked size product that every length from a file goes through before it
// reaches an allocation.
//
// The decoder keeps every frame as a copy of its direction box until the file
// is released, so a file of a few bytes could otherwise ask for more memory
// than any machine has (two tiny frames far apart, 256 frames per direction);
// whatever reads a file's frames back (the packing, the Python module, the
// exports) holds them to the same cap, so that it takes what kovrast takes
// and refuses what kovrast refuses.
#ifndef KOVRAST_FORMAT_DCC_SIZE_LIMITS_H
#define KOVRAST_FORMAT_DCC_SIZE_LIMITS_H

#include <cstdint>

// Bytes of frames that one file may hold, all its directions together: below
// 2^31 so that each bitmap's width x height also fits the graphics library's
// int arithmetic.
constexpr int64_t DCC_MEMORY_CAP = int64_t{2047} << 20;
// The most that a cap may be set to (kovrast_set_memory_cap).
constexpr int64_t DCC_MEMORY_CAP_LIMIT = (int64_t{1} << 31) - 1;

// A side of a direction box, and so of a frame image, above this cannot be
// written: PCX stores sizes in 16 bits.
constexpr int64_t DCC_MAX_BITMAP_SIDE = 65535;

// *out = a x b when both are non-negative and the product is at most cap.
inline bool dcc_size_product(int64_t a, int64_t b, int64_t cap, int64_t *out) {
  int64_t product;
  if (a < 0 || b < 0 || __builtin_mul_overflow(a, b, &product) || product > cap) return false;
  *out = product;
  return true;
}

#endif
