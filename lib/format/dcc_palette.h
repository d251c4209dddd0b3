// A palette: 256 colours of 8-bit components, one per palette index. The
// frames of a DCC file are palette indexes; the palette file gives their
// colours, and whatever turns colours back into indexes (reading images,
// reducing a cell to four colours) works against one of these.
#ifndef KOVRAST_DCC_PALETTE_H
#define KOVRAST_DCC_PALETTE_H

#include <array>
#include <cstdint>

struct rgb8 {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const rgb8 &o) const { return r == o.r && g == o.g && b == o.b; }
  bool operator!=(const rgb8 &o) const { return !(*this == o); }
};

// 256 colours, one per palette index.
using palette8 = std::array<rgb8, 256>;

#endif
