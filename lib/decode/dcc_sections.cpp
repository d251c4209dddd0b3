// Direction sections and the five pixel bitstreams.
//
// Read here, right behind the last frame header (dcc_format.h): the optional
// bytes (byte-aligned, the only section that is), the stream sizes that
// compression_flag keeps, and the pixel-values map; then the five stream
// cursors are set up over the rest of the direction.
#include "dcc_sections.h"

#include <cstdlib>

#include "dcc_error.h"


int dcc_optional_datas(dcc_file_rec *record, dcc_bitstream_rec *bs, int d) {
  bool any = false;
  for (int f = 0; f < record->frames_per_dir; ++f)
    if (record->frame[d][f].optional_bytes != 0) any = true;
  if (!any) return 0;

  if (bs->cur_bit != 0) {
    bs->cur_bit_num += 8u - bs->cur_bit;
    bs->cur_byte += 1;
    bs->cur_bit = 0;
  }
  for (int f = 0; f < record->frames_per_dir; ++f) {
    dcc_frame_rec *frame = &record->frame[d][f];
    uint32_t count = frame->optional_bytes;
    if (count == 0) continue;
    // The byte count is a signed 32-bit number: from 2^31 on it is negative,
    // and a read of a negative count of bytes reads nothing.
    if (count > static_cast<uint32_t>(INT32_MAX)) continue;
    // A count beyond the direction fails as its read would, before anything
    // is allocated for it.
    if (count > (uint64_t{dcc_bits_left(bs)} + 7) / 8) {
      dcc_skip_bytes(bs, count);
      dcc_error_append("direction %i, frame %i\n", d, f);
      return 1;
    }
    // Zero-filled, so that bytes a failed read never reached show as 0.
    frame->optional_byte_data = static_cast<uint8_t *>(calloc(count, 1));
    if (!frame->optional_byte_data) {
      record->failure = DCC_FAILURE_MEMORY;
      dcc_error_set("dcc_optional_datas() : can't allocate %li bytes for optional_byte_data\ndirection %i, frame %i\n",
                    static_cast<long>(static_cast<int32_t>(count)), d, f);
      return 1;
    }
    if (dcc_read_bytes(bs, static_cast<int>(count), frame->optional_byte_data)) {
      dcc_error_append("direction %i, frame %i\n", d, f);
      return 1;
    }
  }
  return 0;
}

int dcc_read_bitstream_sizes(dcc_file_rec *record, dcc_bitstream_rec *bs, int d) {
  dcc_direction_rec *dir = &record->direction[d];
  struct field {
    uint32_t *value;
    bool present;
    const char *name;
  };
  const field fields[] = {
      {&dir->equal_cell_bitstream_size, (dir->compression_flag & DCC_FLAG_EQUAL_CELL) != 0,
       "equal_cell_bitstream_size"},
      {&dir->pixel_mask_bitstream_size, true, "pixel_mask_bitstream_size"},
      {&dir->encoding_type_bitstream_size, (dir->compression_flag & DCC_FLAG_RAW_ENCODING) != 0,
       "encoding_type_bitstream_size"},
      {&dir->raw_pixel_bitstream_size, (dir->compression_flag & DCC_FLAG_RAW_ENCODING) != 0,
       "raw_pixel_bitstream_size"},
  };
  for (const field &fd : fields) {
    if (!fd.present) continue;
    if (dcc_read_bits(bs, DCC_STREAM_SIZE_BITS, 0, fd.value)) {
      dcc_error_append("direction %i, %s\n", d, fd.name);
      return 1;
    }
  }
  return 0;
}

int dcc_read_pixel_values(dcc_file_rec *record, dcc_bitstream_rec *bs, int d) {
  dcc_direction_rec *dir = &record->direction[d];
  int count = 0;
  for (int i = 0; i < DCC_PALETTE_SIZE; ++i) {
    uint32_t used;
    if (dcc_read_bits(bs, 1, 0, &used)) {
      dcc_error_append("direction %i, pixel_values %i\n", d, i);
      return 1;
    }
    if (used) dir->pixel_values[count++] = static_cast<uint8_t>(i);
  }
  return 0;
}

// The streams ahead of pixel_code_and_displacment that compression_flag keeps,
// in file order; pixel_code_and_displacment takes the rest of the direction.
struct dcc_stream {
  dcc_bitstream_rec *cursor;
  uint32_t size;
};
static int dcc_present_streams(dcc_direction_rec *dir, dcc_stream out[4]) {
  int n = 0;
  if (dir->compression_flag & DCC_FLAG_EQUAL_CELL) out[n++] = {&dir->equal_cell, dir->equal_cell_bitstream_size};
  out[n++] = {&dir->pixel_mask, dir->pixel_mask_bitstream_size};
  if (dir->compression_flag & DCC_FLAG_RAW_ENCODING) {
    out[n++] = {&dir->encoding_type, dir->encoding_type_bitstream_size};
    out[n++] = {&dir->raw_pixel, dir->raw_pixel_bitstream_size};
  }
  return n;
}

int dcc_check_bitstream_sizes(dcc_file_rec *record, const dcc_bitstream_rec *bs, int d) {
  dcc_stream streams[4];
  int n = dcc_present_streams(&record->direction[d], streams);
  uint64_t total = 0;
  for (int i = 0; i < n; ++i) total += streams[i].size;
  uint32_t left = dcc_bits_left(bs);
  if (total > left) {
    dcc_error_set("dcc_check_bitstream_sizes() : bitstreams of %lli bits in all do not fit in the %lli bits left\ndirection %i\n",
                  static_cast<long long>(total), static_cast<long long>(left), d);
    return 1;
  }
  return 0;
}

void dcc_split_bitstreams(dcc_file_rec *record, const dcc_bitstream_rec *bs, int d) {
  dcc_direction_rec *dir = &record->direction[d];
  // Bits counted from the direction's first bit (its cursor starts at bit 0).
  uint32_t p = bs->cur_bit_num;
  auto set_up = [&](dcc_bitstream_rec *c, uint32_t size) {
    *c = dcc_bitstream_rec{};
    c->data = bs->data + p / 8;
    c->cur_bit = static_cast<uint8_t>(p % 8);
    c->size = size;
    p += size;
  };
  dcc_stream streams[4];
  int n = dcc_present_streams(dir, streams);
  for (int i = 0; i < n; ++i) set_up(streams[i].cursor, streams[i].size);
  set_up(&dir->pixel_code_and_displacment, bs->size - p);
}
