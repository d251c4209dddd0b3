// Bit and byte readers over a dcc_bitstream_rec.
//
// Bits are taken least significant first within a byte, then the next byte
// follows; the first bit taken is bit 0 of the value. No bit is ever taken once
// cur_bit_num has reached size, and no byte is touched that holds no bit of the
// stream: the only guard between the file image and everything that decodes it.
#include "dcc_bitstream.h"

#include <cstring>

#include "dcc_error.h"

void dcc_reset_tables() { memset(dcc_error, 0, sizeof dcc_error); }

static void dcc_sign_extend(uint32_t *value, int nb_bit) {
  if (nb_bit >= 1 && nb_bit <= 31 && (*value >> (nb_bit - 1)) & 1u) *value |= ~uint32_t{0} << nb_bit;
}

int dcc_read_bits(dcc_bitstream_rec *bs, int nb_bit, int is_signed, uint32_t *value) {
  if (nb_bit >= 0 && nb_bit <= 32 && dcc_read_bits_at_once(bs, nb_bit, value)) {
    if (is_signed) dcc_sign_extend(value, nb_bit);
    return 0;
  }

  *value = 0;
  if (nb_bit < 0) {
    dcc_error_set("dcc_read_bits() : can't read %i bits\n", nb_bit);
    return 1;
  }
  if (nb_bit > 32) {
    dcc_error_set("dcc_read_bits() : can't read more than 32 bits at once\n");
    return 1;
  }
  uint32_t avail = dcc_bits_left(bs);
  uint32_t take = static_cast<uint32_t>(nb_bit) < avail ? static_cast<uint32_t>(nb_bit) : avail;
  if (take > 0) {
    // The bits lie in at most 5 bytes, all holding bits of the stream.
    const uint8_t *p = bs->data + bs->cur_byte;
    uint32_t nb_byte = (bs->cur_bit + take + 7) / 8;
    uint64_t acc = 0;
    for (uint32_t i = 0; i < nb_byte; ++i) acc |= uint64_t{p[i]} << (8 * i);
    *value = static_cast<uint32_t>((acc >> bs->cur_bit) & ((uint64_t{1} << take) - 1));
    dcc_advance_bits(bs, take);
  }
  if (take < static_cast<uint32_t>(nb_bit)) {
    dcc_error_set("dcc_read_bits() : want to read behind the end (%li >= %li)\n",
                  static_cast<long>(static_cast<int32_t>(bs->cur_bit_num)),
                  static_cast<long>(static_cast<int32_t>(bs->size)));
    return 1;
  }
  if (is_signed) dcc_sign_extend(value, nb_bit);
  return 0;
}

// Shared by the byte reader and the byte skipper: dest may be null.
static int dcc_take_bytes(dcc_bitstream_rec *bs, int64_t nb_byte, uint8_t *dest) {
  if (bs->cur_bit != 0) {
    dcc_error_set("dcc_read_bytes() : bytes reading must be aligned on a byte boundary (cur_bit = %i)\n",
                  bs->cur_bit);
    return 1;
  }
  if (nb_byte <= 0) return 0;
  // A byte may be taken while its first bit lies inside the stream.
  uint32_t avail = dcc_bits_left(bs);
  int64_t readable = (int64_t{avail} + 7) / 8;
  int64_t take = nb_byte < readable ? nb_byte : readable;
  if (dest && take > 0) memcpy(dest, bs->data + bs->cur_byte, static_cast<size_t>(take));
  bs->cur_byte += static_cast<uint32_t>(take);
  bs->cur_bit_num += static_cast<uint32_t>(take * 8);
  if (take < nb_byte) {
    dcc_error_set("dcc_read_bytes() : want to read behind the end (%li >= %li)\n",
                  static_cast<long>(static_cast<int32_t>(bs->cur_bit_num)),
                  static_cast<long>(static_cast<int32_t>(bs->size)));
    return 1;
  }
  return 0;
}

int dcc_read_bytes(dcc_bitstream_rec *bs, int nb_byte, uint8_t *dest) {
  return dcc_take_bytes(bs, nb_byte, dest);
}

int dcc_skip_bytes(dcc_bitstream_rec *bs, uint32_t nb_byte) {
  return dcc_take_bytes(bs, nb_byte, nullptr);
}
