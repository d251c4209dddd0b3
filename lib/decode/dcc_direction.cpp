// Direction header, frame headers and the stages of one direction.
//
// A direction runs from dir_offset[d] to the next direction's offset (the last
// one to the end of the file) and is read bitwise from bit 0 of its first byte.
// Direction header, DCC_DIRECTION_HEADER_BITS (62) bits:
//
//   outsize_coded        32  unsigned, a size in bytes (reported only)
//   compression_flag      2  bit 1: equal_cell stream present;
//                            bit 0: encoding_type and raw_pixel streams present
//   variable0_bits        4  width codes (dcc_width_table) of the frame-header
//   width_bits            4  fields of the same name
//   height_bits           4
//   xoffset_bits          4
//   yoffset_bits          4
//   optional_bytes_bits   4
//   coded_bytes_bits      4
//
// Then one frame header per frame, each right behind the previous one:
//
//   variable0       width code bits, unsigned (reported only)
//   width           width code bits, unsigned
//   height          width code bits, unsigned
//   xoffset         width code bits, signed: leftmost column
//   yoffset         width code bits, signed: bottom row, or top row if bottom_up
//   optional_bytes  width code bits, unsigned
//   coded_bytes     width code bits, unsigned (reported only)
//   bottom_up       1 bit
//
// The sections and the five pixel bitstreams follow (dcc_sections.cpp).
#include "dcc_direction.h"

#include <cstdlib>

#include "dcc_frames.h"
#include "dcc_pixel_buffer.h"
#include "dcc_sections.h"
#include "dcc_error.h"

int dcc_read_frame_header(dcc_file_rec *record, dcc_bitstream_rec *bs, int d, int f) {
  const dcc_direction_rec *dir = &record->direction[d];
  dcc_frame_rec *frame = &record->frame[d][f];
  struct field {
    uint32_t *value;
    uint32_t code;
    int is_signed;
    const char *name;
  };
  const field fields[] = {
      {&frame->variable0, dir->variable0_bits, 0, "variable0"},
      {&frame->width, dir->width_bits, 0, "width"},
      {&frame->height, dir->height_bits, 0, "height"},
      {reinterpret_cast<uint32_t *>(&frame->xoffset), dir->xoffset_bits, 1, "xoffset"},
      {reinterpret_cast<uint32_t *>(&frame->yoffset), dir->yoffset_bits, 1, "yoffset"},
      {&frame->optional_bytes, dir->optional_bytes_bits, 0, "optional_bytes"},
      {&frame->coded_bytes, dir->coded_bytes_bits, 0, "coded_bytes"},
      {reinterpret_cast<uint32_t *>(&frame->bottom_up), 1, 0, "bottom_up"},  // the fixed code 1: 1 bit
  };
  for (const field &fd : fields) {
    if (dcc_read_bits(bs, dcc_width_table[fd.code & 15], fd.is_signed, fd.value)) {
      dcc_error_append("frame header %i, %s\n", f, fd.name);
      return 1;
    }
  }

  // Boxes are inclusive and computed in 32-bit arithmetic that wraps.
  dcc_box_rec *box = &frame->box;
  box->xmin = frame->xoffset;
  box->xmax = dcc_wrap(int64_t{frame->xoffset} + frame->width - 1);
  if (frame->bottom_up) {
    box->ymin = frame->yoffset;
    box->ymax = dcc_wrap(int64_t{frame->yoffset} + frame->height - 1);
  } else {
    box->ymax = frame->yoffset;
    box->ymin = dcc_wrap(int64_t{frame->yoffset} - frame->height + 1);
  }
  dcc_box_finish(box);
  return 0;
}

// Sets the direction cursor on the bytes of direction d, which must lie inside
// the file image: from its offset to the next one, the last to the file's end.
static int dcc_direction_cursor(dcc_file_rec *record, int d, dcc_bitstream_rec *bs) {
  int64_t start = record->dir_offset[d];
  int64_t end = d + 1 < record->directions ? record->dir_offset[d + 1] : record->size;
  if (start < 0 || start > record->size || end < start || end > record->size) {
    dcc_error_set("dcc_dir_bitstream() : direction %i, bytes %li to %li do not lie inside the file of %li bytes\n",
                  d, static_cast<long>(start), static_cast<long>(end), static_cast<long>(record->size));
    return 1;
  }
  *bs = dcc_bitstream_rec{};
  bs->data = record->buffer + start;
  bs->size = dcc_bits_of_bytes(end - start);
  return 0;
}

static int dcc_read_direction_header(dcc_file_rec *record, dcc_bitstream_rec *bs, int d) {
  dcc_direction_rec *dir = &record->direction[d];
  struct field {
    uint32_t *value;
    int nb_bit;
    const char *name;
  };
  const field fields[] = {
      {&dir->outsize_coded, DCC_OUTSIZE_CODED_BITS, "outsize_coded"},
      {&dir->compression_flag, DCC_COMPRESSION_FLAG_BITS, "compression_flag"},
      {&dir->variable0_bits, DCC_WIDTH_CODE_BITS, "variable0_bits"},
      {&dir->width_bits, DCC_WIDTH_CODE_BITS, "width_bits"},
      {&dir->height_bits, DCC_WIDTH_CODE_BITS, "height_bits"},
      {&dir->xoffset_bits, DCC_WIDTH_CODE_BITS, "xoffset_bits"},
      {&dir->yoffset_bits, DCC_WIDTH_CODE_BITS, "yoffset_bits"},
      {&dir->optional_bytes_bits, DCC_WIDTH_CODE_BITS, "optional_bytes_bits"},
      {&dir->coded_bytes_bits, DCC_WIDTH_CODE_BITS, "coded_bytes_bits"},
  };
  for (const field &fd : fields) {
    if (dcc_read_bits(bs, fd.nb_bit, 0, fd.value)) {
      dcc_error_append("direction %i, %s\n", d, fd.name);
      return 1;
    }
  }
  return 0;
}

// A stream is consumed when its cursor read exactly its size; the last stream
// runs to the end of the direction and may keep up to 7 bits of padding.
static int dcc_check_consumption(dcc_file_rec *record, int d) {
  const dcc_direction_rec *dir = &record->direction[d];
  const char *unread = nullptr;
  if (dir->equal_cell_bitstream_size != dir->equal_cell.cur_bit_num)
    unread = "equal_cell";
  else if (dir->pixel_mask_bitstream_size != dir->pixel_mask.cur_bit_num)
    unread = "pixel_mask";
  else if (dir->encoding_type_bitstream_size != dir->encoding_type.cur_bit_num)
    unread = "encoding_type";
  else if (uint64_t{dir->pixel_code_and_displacment.cur_bit_num} + 7 < dir->pixel_code_and_displacment.size)
    unread = "pixel_code_and_displacment";
  if (!unread) return 0;
  dcc_error_set("direction %i, %s bitstream not read completly while it should\n", d, unread);
  return 1;
}

int dcc_dir_bitstream(dcc_file_rec *record, int d) {
  if (d < 0 || d >= record->directions) {
    dcc_error_set("dcc_dir_bitstream() : invalid direction, %i is not in the range [0; %i]\n", d,
                  record->directions);
    return 1;
  }
  dcc_direction_rec *dir = &record->direction[d];
  if (dir->bmp) return 0;
  // An earlier call may have failed half-way through this direction: what it
  // allocated is replaced by this decode.
  dcc_release_direction(record, d);

  dcc_bitstream_rec bs;
  if (dcc_direction_cursor(record, d, &bs)) return 1;
  if (dcc_read_direction_header(record, &bs, d)) return 1;

  dcc_box_start(&dir->box);
  for (int f = 0; f < record->frames_per_dir; ++f) {
    if (dcc_read_frame_header(record, &bs, d, f)) {
      dcc_error_append("direction %i, frames header\n", d);
      return 1;
    }
    dcc_box_union(&dir->box, &record->frame[d][f].box);
  }
  dcc_box_finish(&dir->box);

  if (dcc_optional_datas(record, &bs, d)) return 1;
  if (dcc_read_bitstream_sizes(record, &bs, d)) return 1;
  if (dcc_read_pixel_values(record, &bs, d)) return 1;
  if (dcc_check_bitstream_sizes(record, &bs, d)) return 1;
  dcc_split_bitstreams(record, &bs, d);

  if (dcc_fill_pixel_buffer(record, d)) return 1;
  if (dcc_make_frames(record, d)) return 1;

  free(dir->pixel_buffer);
  dir->pixel_buffer = nullptr;

  return dcc_check_consumption(record, d);
}
