// The palette that kovrast-pack's fuzz target reads frame images against, and
// that its seeds' images carry, so that seeded PCX and PNG images match it:
// every index a colour of its own but one, a colour twice, as palettes have.
#ifndef KOVRAST_FUZZ_PACK_PALETTE_H
#define KOVRAST_FUZZ_PACK_PALETTE_H

#include "dcc_palette.h"

inline palette8 fuzz_palette() {
  palette8 p;
  for (int i = 0; i < 256; ++i)
    p[i] = {static_cast<uint8_t>((255 - i) | 3), static_cast<uint8_t>((i * 7) | 3), static_cast<uint8_t>(i | 3)};
  p[9] = p[5];
  return p;
}

#endif
