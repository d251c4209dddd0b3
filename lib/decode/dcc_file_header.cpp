// File header.
//
// Reads the file header (dcc_format.h): file_signature, version and
// directions, one byte each, then frames_per_dir, tag, final_dc6_size and
// one dir_offset per direction, 4 bytes each. Values are stored as read;
// only counts above the record's capacity are refused, since the report and
// the release walk those counts.
#include "dcc_file_header.h"

#include <cstring>

#include "dcc_bitstream.h"
#include "dcc_error.h"

// Reads a little-endian 4-byte field in place. A field cut short keeps the
// bytes that were present in its low-order bytes and its former content above.
static int dcc_read_le32(dcc_bitstream_rec *bs, int32_t *field) {
  uint32_t old = static_cast<uint32_t>(*field);
  uint8_t b[4] = {static_cast<uint8_t>(old), static_cast<uint8_t>(old >> 8),
                  static_cast<uint8_t>(old >> 16), static_cast<uint8_t>(old >> 24)};
  int failed = dcc_read_bytes(bs, 4, b);
  *field = static_cast<int32_t>(uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 |
                                uint32_t{b[3]} << 24);
  return failed;
}

int dcc_read_file_header(dcc_file_rec *record) {
  if (record->header_done) return 0;

  dcc_bitstream_rec bs = {};
  bs.data = record->buffer;
  bs.size = dcc_bits_of_bytes(record->size);

  if (dcc_read_bytes(&bs, 1, &record->file_signature)) return 1;
  if (dcc_read_bytes(&bs, 1, &record->version)) return 1;
  if (dcc_read_bytes(&bs, 1, &record->directions)) return 1;
  if (record->directions > DCC_MAX_DIRECTIONS) {
    int announced = record->directions;
    record->directions = 0;
    dcc_error_set("dcc_read_file_header() : %i directions, at most %i can be decoded\n", announced,
                  DCC_MAX_DIRECTIONS);
    return 1;
  }
  int failed = dcc_read_le32(&bs, &record->frames_per_dir);
  if (record->frames_per_dir > DCC_MAX_FRAMES) {
    long announced = record->frames_per_dir;
    record->frames_per_dir = 0;
    if (!failed)  // a field cut short keeps the reader's message
      dcc_error_set("dcc_read_file_header() : %li frames per direction, at most %i can be decoded\n",
                    announced, DCC_MAX_FRAMES);
    return 1;
  }
  if (failed) return 1;
  if (dcc_read_le32(&bs, &record->tag)) return 1;
  if (dcc_read_le32(&bs, &record->final_dc6_size)) return 1;
  for (int d = 0; d < record->directions; ++d)
    if (dcc_read_le32(&bs, &record->dir_offset[d])) return 1;

  record->header_done = true;
  return 0;
}
