// The structure report: file header, every direction announced with its
// frames, then the error text. Numbers print as 32-bit values: "%li" shows a
// field as a signed 32-bit number (an unsigned field of 2^31 or more is
// negative), "%lu" as an unsigned one.
#include "dcc_report.h"

#include <cstdio>

#include "dcc_bitstream.h"

namespace {

long li(uint32_t v) { return static_cast<long>(static_cast<int32_t>(v)); }
long li(int32_t v) { return static_cast<long>(v); }
unsigned long lu(uint32_t v) { return static_cast<unsigned long>(v); }

// Bits that a width code stands for; the report may run on a record whose
// codes were never read (all 0).
int code_bits(uint32_t code) { return dcc_width_table[code & 15]; }

void print_box(const char *label, const dcc_box_rec &b) {
  printf("%s(%li, %li)  --->  (%li, %li)  =  %li * %li\n", label, li(b.xmin), li(b.ymin), li(b.xmax), li(b.ymax),
         li(b.width), li(b.height));
}

void print_frame(const dcc_direction_rec &dir, const dcc_frame_rec &fr, int f) {
  printf("\n   frame %3i\n", f);
  if (dir.variable0_bits) printf("      variable0      = %lu\n", lu(fr.variable0));
  if (dir.width_bits) printf("      width          = %lu\n", lu(fr.width));
  if (dir.height_bits) printf("      height         = %lu\n", lu(fr.height));
  if (dir.xoffset_bits) printf("      xoffset        = %li\n", li(fr.xoffset));
  if (dir.yoffset_bits) printf("      yoffset        = %li\n", li(fr.yoffset));
  if (dir.optional_bytes_bits) printf("      optional_bytes = %lu\n", lu(fr.optional_bytes));
  if (dir.coded_bytes_bits) printf("      coded_bytes    = %lu\n", lu(fr.coded_bytes));
  printf("      bottom_up      = %li\n", li(fr.bottom_up));
  print_box("      box            = ", fr.box);
  // Relative to the direction box; computed as 32-bit values that wrap.
  dcc_box_rec box2 = {dcc_wrap(int64_t{fr.box.xmin} - dir.box.xmin), dcc_wrap(int64_t{fr.box.ymin} - dir.box.ymin),
                      dcc_wrap(int64_t{fr.box.xmax} - dir.box.xmin), dcc_wrap(int64_t{fr.box.ymax} - dir.box.ymin),
                      fr.box.width, fr.box.height};
  print_box("      box2           = ", box2);
  printf("      cells          = %i * %i = %i\n", fr.nb_cells_w, fr.nb_cells_h,
         dcc_wrap(int64_t{fr.nb_cells_w} * fr.nb_cells_h));
  // A frame without a grid has no first cell: it prints as 0, 0.
  long x0 = fr.cell ? li(fr.cell[0].x0) : 0, y0 = fr.cell ? li(fr.cell[0].y0) : 0;
  printf("      1st cell0_x, y = %li, %li\n", x0, y0);
  if (fr.optional_bytes != 0) {
    printf("      optional datas =");
    // The count prints as a signed number: 2^31 or more prints no byte. A
    // frame whose bytes were never read has no block and prints none.
    if (fr.optional_byte_data)
      for (int32_t i = 0; i < static_cast<int32_t>(fr.optional_bytes); ++i) printf(" %02X", fr.optional_byte_data[i]);
    printf("\n");
  }
}

void print_direction(const dcc_file_rec *record, int d) {
  const dcc_direction_rec &dir = record->direction[d];
  printf("\ndirection %2i\n", d);
  printf("   outsize_coded       = %li bytes\n", li(dir.outsize_coded));
  printf("   compression_flag    = %li\n", li(dir.compression_flag));
  const struct {
    const char *format;
    uint32_t code;
  } codes[] = {
      {"   variable0_bits      = %2lu  (%2i bits)\n", dir.variable0_bits},
      {"   width_bits          = %2lu  (%2i bits)\n", dir.width_bits},
      {"   height_bits         = %2lu  (%2i bits)\n", dir.height_bits},
      {"   xoffset_bits        = %2lu  (%2i bits)\n", dir.xoffset_bits},
      {"   yoffset_bits        = %2lu  (%2i bits)\n", dir.yoffset_bits},
      {"   optional_bytes_bits = %2lu  (%2i bits)\n", dir.optional_bytes_bits},
      {"   coded_bytes_bits    = %2lu  (%2i bits)\n", dir.coded_bytes_bits},
  };
  for (const auto &c : codes) printf(c.format, lu(c.code), code_bits(c.code));
  print_box("   box                 = ", dir.box);
  printf("   cells               = %i * %i = %i\n", dir.nb_cells_w, dir.nb_cells_h,
         dcc_wrap(int64_t{dir.nb_cells_w} * dir.nb_cells_h));
  printf("   KWEDO.DLL offsets   = %li, %li (in version < 3.0)\n\n", li(dir.box.xmin), li(dir.box.ymax));
  printf("   equal_cell_bitstream_size       = %8li bits (read %8li)\n", li(dir.equal_cell_bitstream_size),
         li(dir.equal_cell.cur_bit_num));
  printf("   pixel_mask_bitstream_size       = %8li bits (read %8li)\n", li(dir.pixel_mask_bitstream_size),
         li(dir.pixel_mask.cur_bit_num));
  printf("   encoding_type_bitstream_size    = %8li bits (read %8li)\n", li(dir.encoding_type_bitstream_size),
         li(dir.encoding_type.cur_bit_num));
  printf("   raw_pixel_bitstream_size        = %8li bits (read %8li)\n", li(dir.raw_pixel_bitstream_size),
         li(dir.raw_pixel.cur_bit_num));
  printf("   pixel_code_and_displacment.size = %8li bits (read %8li)\n", li(dir.pixel_code_and_displacment.size),
         li(dir.pixel_code_and_displacment.cur_bit_num));
  printf("\n   pixel_values :\n");
  for (int i = 0; i < DCC_PALETTE_SIZE; ++i) {
    printf(" %3i", dir.pixel_values[i]);
    if (i % 16 == 15) printf("\n");
  }
  for (int f = 0; f < record->frames_per_dir; ++f) print_frame(dir, record->frame[d][f], f);
}

}  // namespace

void dcc_print_report(const dcc_file_rec *record) {
  printf("file_signature = %i\n", record->file_signature);
  printf("version        = %i\n", record->version);
  printf("directions     = %i\n", record->directions);
  printf("frames_per_dir = %li\n", li(record->frames_per_dir));
  printf("tag            = %li\n", li(record->tag));
  printf("final_dc6_size = %li bytes\n", li(record->final_dc6_size));
  print_box("\nbox                = ", record->box);
  for (int d = 0; d < record->directions; ++d) print_direction(record, d);
  printf("\ndcc_error[] :\n%s", dcc_error);
}
