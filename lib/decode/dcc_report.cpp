// The structure report: file header, every direction announced with its
// frames, then the error text, each line by its format in dcc_report_lines.h.
//
// The report of a large file has tens of thousands of lines of a few fields
// each: the text is put together here, field by field, in a buffer that goes
// out in large pieces, rather than through a formatted print per line. The
// formats are read by a small formatter of their own conversions, which
// gives what printf would.
#include "dcc_report.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string_view>

#include "dcc_bitstream.h"
#include "dcc_report_lines.h"

namespace {

long li(uint32_t v) { return static_cast<long>(static_cast<int32_t>(v)); }
long li(int32_t v) { return static_cast<long>(v); }
long lu(uint32_t v) { return static_cast<long>(v); }

// Bits that a width code stands for; the report may run on a record whose
// codes were never read (all 0).
int code_bits(uint32_t code) { return dcc_width_table[code & 15]; }

// The report's text on its way out: into a string, or into a stream in large
// pieces, handed over with fwrite when the buffer fills and when the report
// ends, so that it lands after whatever was written there before.
class report_text {
 public:
  explicit report_text(FILE *file) : file_(file) {}
  explicit report_text(std::string *text) : text_(text) {}
  report_text(const report_text &) = delete;
  report_text &operator=(const report_text &) = delete;
  ~report_text() { flush(); }

  report_text &put(const char *s, size_t n) {
    if (text_) {
      text_->append(s, n);
      return *this;
    }
    if (n > sizeof buffer_ - used_) {
      flush();
      if (n > sizeof buffer_) {
        write(s, n);
        return *this;
      }
    }
    memcpy(buffer_ + used_, s, n);
    used_ += n;
    return *this;
  }
  report_text &put(std::string_view s) { return put(s.data(), s.size()); }

  // One line (or piece) by its format, the values in the order of its
  // conversions: those of "%i" and "%li" as signed numbers, of "%lu" as
  // unsigned ones, of "%02X" as a byte.
  report_text &format(const char *f, std::initializer_list<long> values) {
    const long *value = values.begin();
    for (;;) {
      const char *literal = f;
      while (*f != 0 && *f != '%') ++f;
      put(literal, static_cast<size_t>(f - literal));
      if (*f == 0) return *this;
      ++f;
      const bool zero_filled = *f == '0';
      int width = 0;
      for (; *f >= '0' && *f <= '9'; ++f) width = width * 10 + (*f - '0');
      if (*f == 'l') ++f;
      const char conversion = *f++;
      const long v = *value++;
      if (conversion == 'X' && zero_filled)
        hex_byte(static_cast<uint8_t>(v));
      else if (conversion == 'u')
        digits(static_cast<unsigned long>(v), false, width);
      else
        digits(v < 0 ? 0ul - static_cast<unsigned long>(v) : static_cast<unsigned long>(v), v < 0, width);
    }
  }

  // False when a write to the stream failed.
  bool flush() {
    if (used_) write(buffer_, used_);
    used_ = 0;
    return !failed_;
  }

 private:
  void write(const char *s, size_t n) {
    if (fwrite(s, 1, n, file_) != n) failed_ = true;
  }

  // Two upper-case hexadecimal digits.
  void hex_byte(uint8_t v) {
    static const char hex[] = "0123456789ABCDEF";
    const char text[2] = {hex[v >> 4], hex[v & 15]};
    put(text, 2);
  }

  // A decimal, right-aligned in `width` characters with blanks.
  void digits(unsigned long magnitude, bool negative, int width) {
    char text[32];
    char *const end = text + sizeof text;
    char *p = end;
    do {
      *--p = static_cast<char>('0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude != 0);
    if (negative) *--p = '-';
    while (end - p < width) *--p = ' ';  // widths are at most 8
    put(p, static_cast<size_t>(end - p));
  }

  FILE *file_ = nullptr;
  std::string *text_ = nullptr;
  bool failed_ = false;
  char buffer_[1 << 16];
  size_t used_ = 0;
};

void print_box(report_text &out, const char *format, const dcc_box_rec &b) {
  out.format(format, {li(b.xmin), li(b.ymin), li(b.xmax), li(b.ymax), li(b.width), li(b.height)});
}

// A grid's counts and their product, as 32-bit values that wrap.
void print_cells(report_text &out, const char *format, int32_t w, int32_t h) {
  out.format(format, {li(w), li(h), li(dcc_wrap(int64_t{w} * h))});
}

void print_frame(report_text &out, const dcc_direction_rec &dir, const dcc_frame_rec &fr, int f) {
  out.format(DCC_LINE_FRAME, {f});
  // The header fields, in header order, each when its width code is not 0.
  const uint32_t codes[DCC_NB_FRAME_FIELDS] = {dir.variable0_bits, dir.width_bits,          dir.height_bits,
                                               dir.xoffset_bits,   dir.yoffset_bits,         dir.optional_bytes_bits,
                                               dir.coded_bytes_bits};
  const long values[DCC_NB_FRAME_FIELDS] = {lu(fr.variable0),      lu(fr.width), lu(fr.height),
                                            li(fr.xoffset),        li(fr.yoffset), lu(fr.optional_bytes),
                                            lu(fr.coded_bytes)};
  for (int i = 0; i < DCC_NB_FRAME_FIELDS; ++i)
    if (codes[i]) out.format(DCC_LINE_FRAME_FIELDS[i], {values[i]});
  out.format(DCC_LINE_BOTTOM_UP, {li(fr.bottom_up)});
  print_box(out, DCC_LINE_FRAME_BOX, fr.box);
  // Relative to the direction box; computed as 32-bit values that wrap.
  dcc_box_rec box2 = {dcc_wrap(int64_t{fr.box.xmin} - dir.box.xmin), dcc_wrap(int64_t{fr.box.ymin} - dir.box.ymin),
                      dcc_wrap(int64_t{fr.box.xmax} - dir.box.xmin), dcc_wrap(int64_t{fr.box.ymax} - dir.box.ymin),
                      fr.box.width, fr.box.height};
  print_box(out, DCC_LINE_FRAME_BOX2, box2);
  print_cells(out, DCC_LINE_FRAME_CELLS, fr.nb_cells_w, fr.nb_cells_h);
  // A frame without a grid has no first cell: it prints as 0, 0.
  out.format(DCC_LINE_FIRST_CELL, {fr.cell ? li(fr.cell[0].x0) : 0, fr.cell ? li(fr.cell[0].y0) : 0});
  if (fr.optional_bytes != 0) {
    out.put(DCC_LINE_OPTIONAL_DATAS);
    // The count prints as a signed number: 2^31 or more prints no byte. A
    // frame whose bytes were never read has no block and prints none.
    if (fr.optional_byte_data)
      for (int32_t i = 0; i < static_cast<int32_t>(fr.optional_bytes); ++i)
        out.format(DCC_LINE_OPTIONAL_BYTE, {fr.optional_byte_data[i]});
    out.put(DCC_LINE_END);
  }
}

void print_direction(report_text &out, const dcc_file_rec *record, int d) {
  const dcc_direction_rec &dir = record->direction[d];
  out.format(DCC_LINE_DIRECTION, {d});
  out.format(DCC_LINE_OUTSIZE_CODED, {li(dir.outsize_coded)});
  out.format(DCC_LINE_COMPRESSION_FLAG, {li(dir.compression_flag)});
  const uint32_t codes[DCC_NB_FRAME_FIELDS] = {dir.variable0_bits, dir.width_bits,          dir.height_bits,
                                               dir.xoffset_bits,   dir.yoffset_bits,         dir.optional_bytes_bits,
                                               dir.coded_bytes_bits};
  for (int i = 0; i < DCC_NB_FRAME_FIELDS; ++i)
    out.format(DCC_LINE_WIDTH_CODES[i], {lu(codes[i]), code_bits(codes[i])});
  print_box(out, DCC_LINE_DIRECTION_BOX, dir.box);
  print_cells(out, DCC_LINE_DIRECTION_CELLS, dir.nb_cells_w, dir.nb_cells_h);
  out.format(DCC_LINE_KWEDO_OFFSETS, {li(dir.box.xmin), li(dir.box.ymax)});
  // The first four print the size read from the direction header, the last
  // the size held in its cursor.
  const dcc_bitstream_rec *const streams[DCC_NB_STREAMS] = {&dir.equal_cell, &dir.pixel_mask, &dir.encoding_type,
                                                            &dir.raw_pixel, &dir.pixel_code_and_displacment};
  const uint32_t sizes[DCC_NB_STREAMS] = {dir.equal_cell_bitstream_size, dir.pixel_mask_bitstream_size,
                                          dir.encoding_type_bitstream_size, dir.raw_pixel_bitstream_size,
                                          dir.pixel_code_and_displacment.size};
  for (int i = 0; i < DCC_NB_STREAMS; ++i)
    out.format(DCC_LINE_STREAMS[i], {li(sizes[i]), li(streams[i]->cur_bit_num)});
  out.put(DCC_LINE_PIXEL_VALUES);
  for (int i = 0; i < DCC_PALETTE_SIZE; ++i) {
    out.format(DCC_LINE_PIXEL_VALUE, {dir.pixel_values[i]});
    if (i % DCC_PIXEL_VALUES_PER_LINE == DCC_PIXEL_VALUES_PER_LINE - 1) out.put(DCC_LINE_END);
  }
  for (int f = 0; f < record->frames_per_dir; ++f) print_frame(out, dir, record->frame[d][f], f);
}

void print_report(report_text &out, const dcc_file_rec *record, const char *error_text) {
  out.format(DCC_LINE_FILE_SIGNATURE, {record->file_signature});
  out.format(DCC_LINE_VERSION, {record->version});
  out.format(DCC_LINE_DIRECTIONS, {record->directions});
  out.format(DCC_LINE_FRAMES_PER_DIR, {li(record->frames_per_dir)});
  out.format(DCC_LINE_TAG, {li(record->tag)});
  out.format(DCC_LINE_FINAL_DC6_SIZE, {li(record->final_dc6_size)});
  print_box(out, DCC_LINE_FILE_BOX, record->box);
  for (int d = 0; d < record->directions; ++d) print_direction(out, record, d);
  // The text goes out unchanged, whatever it holds.
  out.put(dcc_line_literal(DCC_LINE_ERROR_TEXT));
  out.put(error_text, strnlen(error_text, DCC_ERROR_SIZE));
}

}  // namespace

int dcc_write_report(const dcc_file_rec *record, const char *error_text, FILE *file) {
  report_text out(file);
  print_report(out, record, error_text);
  return out.flush() ? 0 : 1;
}

void dcc_report_into(const dcc_file_rec *record, const char *error_text, std::string *text) {
  report_text out(text);
  print_report(out, record, error_text);
}

void dcc_print_report(const dcc_file_rec *record) { dcc_write_report(record, dcc_error, stdout); }
