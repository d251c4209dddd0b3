// Direction header, frame headers and the stages of one direction.
//
// A direction runs from dir_offset[d] to the next direction's offset (the last
// one to the end of the file) and is read bitwise from bit 0 of its first byte
// (dcc_format.h). Read here: the direction header (outsize_coded,
// compression_flag, the seven width codes), then every frame header, whose
// fields take the bits their width codes stand for, bottom_up last. The
// sections and streams behind them are read by the stages below.
#include "dcc_direction.h"

#include <cstdlib>

#include "dcc_bitstream.h"
#include "dcc_error.h"
#include "dcc_frames.h"
#include "dcc_geometry.h"
#include "dcc_pixel_buffer.h"
#include "dcc_record_facts.h"
#include "dcc_sections.h"

// Reads the header of frame f of direction d at the direction cursor and
// computes the frame box. 0 or 1.
static int dcc_read_frame_header(dcc_file_rec *record, dcc_bitstream_rec *bs, int d, int f) {
  const dcc_direction_rec *dir = &record->direction[d];
  dcc_frame_rec *frame = &record->frame[d][f];
  struct field {
    uint32_t *value;
    int nb_bit;
    int is_signed;
    const char *name;
  };
  auto bits = [](uint32_t code) { return dcc_width_table[code & 15]; };
  const field fields[] = {
      {&frame->variable0, bits(dir->variable0_bits), 0, "variable0"},
      {&frame->width, bits(dir->width_bits), 0, "width"},
      {&frame->height, bits(dir->height_bits), 0, "height"},
      {reinterpret_cast<uint32_t *>(&frame->xoffset), bits(dir->xoffset_bits), 1, "xoffset"},
      {reinterpret_cast<uint32_t *>(&frame->yoffset), bits(dir->yoffset_bits), 1, "yoffset"},
      {&frame->optional_bytes, bits(dir->optional_bytes_bits), 0, "optional_bytes"},
      {&frame->coded_bytes, bits(dir->coded_bytes_bits), 0, "coded_bytes"},
      {reinterpret_cast<uint32_t *>(&frame->bottom_up), DCC_BOTTOM_UP_BITS, 0, "bottom_up"},
  };
  for (const field &fd : fields) {
    if (dcc_read_bits(bs, fd.nb_bit, fd.is_signed, fd.value)) {
      dcc_error_append("frame header %i, %s\n", f, fd.name);
      return 1;
    }
  }

  frame->box = dcc_frame_box(dcc_frame_facts_of(*frame));
  return 0;
}

// Sets the direction cursor on the bytes of direction d, which must lie inside
// the file image: from its offset to the next one, the last to the file's end.
static int dcc_direction_cursor(dcc_file_rec *record, int d, dcc_bitstream_rec *bs) {
  int64_t start = record->dir_offset[d];
  int64_t end = d + 1 < record->directions ? record->dir_offset[d + 1] : record->size;
  if (start < 0 || start > record->size || end < start || end > record->size) {
    dcc_error_set("dcc_dir_bitstream() : direction %i, bytes %lli to %lli do not lie inside the file of %lli bytes\n",
                  d, static_cast<long long>(start), static_cast<long long>(end), static_cast<long long>(record->size));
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

  dcc_box_restart(&dir->box);
  for (int f = 0; f < record->frames_per_dir; ++f) {
    if (dcc_read_frame_header(record, &bs, d, f)) {
      dcc_error_append("direction %i, frames header\n", d);
      return 1;
    }
    dcc_box_union_add(&dir->box, record->frame[d][f].box);
  }
  dcc_box_union_finish(&dir->box);
  dir->headers_done = true;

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
