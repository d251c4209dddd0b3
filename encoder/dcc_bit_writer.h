// Bit writer: the mirror of the decoder's bit reader. Values are appended least
// significant bit first, within a byte and within a value, so that a value
// written with n bits reads back as the next n bits of the stream.
#ifndef KOVRAST_DCC_BIT_WRITER_H
#define KOVRAST_DCC_BIT_WRITER_H

#include <cstdint>
#include <vector>

struct dcc_bit_writer {
  std::vector<uint8_t> bytes;
  uint64_t nbits = 0;  // bits written so far

  // Appends the low `count` bits (0 to 32) of value.
  void put(uint32_t value, int count) {
    for (int i = 0; i < count; ++i) {
      if (nbits % 8 == 0) bytes.push_back(0);
      if ((value >> i) & 1u) bytes.back() |= static_cast<uint8_t>(1u << (nbits % 8));
      ++nbits;
    }
  }
  // Appends zero bits up to the next byte boundary.
  void align() {
    while (nbits % 8 != 0) put(0, 1);
  }
  // Appends another writer's bits right behind these.
  void append(const dcc_bit_writer &other) {
    for (uint64_t i = 0; i < other.nbits; ++i) put((other.bytes[i / 8] >> (i % 8)) & 1u, 1);
  }
  void put_byte(uint8_t b) { put(b, 8); }
  void put_le32(uint32_t v) { put(v, 32); }
};

#endif
