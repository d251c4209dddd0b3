// Bit writer: the mirror of the decoder's bit reader. Values are appended least
// significant bit first, within a byte and within a value, so that a value
// written with n bits reads back as the next n bits of the stream.
#ifndef KOVRAST_ENCODE_DCC_BIT_WRITER_H
#define KOVRAST_ENCODE_DCC_BIT_WRITER_H

#include <cstddef>
#include <cstdint>
#include <vector>

struct dcc_bit_writer {
  std::vector<uint8_t> bytes;
  uint64_t nbits = 0;  // bits written so far

  // Appends the low `count` bits (0 to 32) of value.
  void put(uint32_t value, int count) {
    uint64_t v = count >= 32 ? value : value & ((uint32_t{1} << count) - 1);
    while (count > 0) {
      int bit = static_cast<int>(nbits % 8);
      if (bit == 0) bytes.push_back(0);
      int take = count < 8 - bit ? count : 8 - bit;
      bytes.back() |= static_cast<uint8_t>((v & ((1u << take) - 1)) << bit);
      v >>= take;
      count -= take;
      nbits += static_cast<uint64_t>(take);
    }
  }
  // Appends zero bits up to the next byte boundary.
  void align() {
    while (nbits % 8 != 0) put(0, 1);
  }
  // Appends another writer's bits right behind these.
  void append(const dcc_bit_writer &other) {
    const uint64_t whole = other.nbits / 8;
    if (nbits % 8 == 0) {
      bytes.insert(bytes.end(), other.bytes.begin(), other.bytes.begin() + static_cast<std::ptrdiff_t>(whole));
      nbits += whole * 8;
    } else {
      for (uint64_t i = 0; i < whole; ++i) put(other.bytes[i], 8);
    }
    if (other.nbits % 8 != 0) put(other.bytes[whole], static_cast<int>(other.nbits % 8));
  }
  void put_byte(uint8_t b) { put(b, 8); }
  void put_le32(uint32_t v) { put(v, 32); }
};

#endif
