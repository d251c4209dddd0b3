// A palette: 256 colours of 8-bit components, one per palette index. The
// frames of a DCC file are palette indexes; the palette file gives their
// colours, and whatever turns colours back into indexes (reading images,
// reducing a cell to four colours) works against one of these.
#ifndef KOVRAST_FORMAT_DCC_PALETTE_H
#define KOVRAST_FORMAT_DCC_PALETTE_H

#include <array>
#include <cstddef>
#include <cstdint>

struct rgb8 {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const rgb8 &o) const { return r == o.r && g == o.g && b == o.b; }
  bool operator!=(const rgb8 &o) const { return !(*this == o); }
};

// 256 colours, one per palette index.
using palette8 = std::array<rgb8, 256>;

// The palette file (dcc_output_names.h): 256 entries of three bytes, blue,
// green, red, each an 8-bit intensity; no header, bytes past the 768th unused.
constexpr int DCC_PALETTE_FILE_BYTES = 768;

// The colours that the first `size` bytes of a palette file give, as kovrast
// takes them: a component past the end of a shorter file is 0.
inline palette8 dcc_palette_from_file_bytes(const uint8_t *bytes, size_t size) {
  palette8 palette;
  auto at = [&](size_t i) -> uint8_t { return i < size ? bytes[i] : 0; };
  for (size_t i = 0; i < palette.size(); ++i) palette[i] = {at(3 * i + 2), at(3 * i + 1), at(3 * i)};
  return palette;
}

#endif
