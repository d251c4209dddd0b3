// The structure report: file header, every direction announced with its
// frames, then the error text. Numbers print as 32-bit values, as printf's
// conversions would show them: "%li" shows a field as a signed 32-bit number
// (an unsigned field of 2^31 or more is negative), "%lu" as an unsigned one,
// "%Ni" right-aligned in N characters with blanks, "%02X" as two upper-case
// hexadecimal digits.
//
// The report of a large file has tens of thousands of lines of a few fields
// each: the text is put together here, field by field, in a buffer that goes
// to standard output in large pieces, rather than through a formatted print
// per field.
#include "dcc_report.h"

#include <cstdio>
#include <cstring>

#include "dcc_bitstream.h"

namespace {

long li(uint32_t v) { return static_cast<long>(static_cast<int32_t>(v)); }
long li(int32_t v) { return static_cast<long>(v); }
unsigned long lu(uint32_t v) { return static_cast<unsigned long>(v); }

// Bits that a width code stands for; the report may run on a record whose
// codes were never read (all 0).
int code_bits(uint32_t code) { return dcc_width_table[code & 15]; }

// The report's text on its way to standard output. What it holds is handed
// to stdout with fwrite when the buffer fills and when the report ends, so
// that it lands after whatever was printed before the report.
class report_text {
 public:
  report_text() = default;
  report_text(const report_text &) = delete;
  report_text &operator=(const report_text &) = delete;
  ~report_text() { flush(); }

  report_text &operator<<(const char *s) { return put(s, strlen(s)); }

  report_text &put(const char *s, size_t n) {
    if (n > sizeof buffer_ - used_) {
      flush();
      if (n > sizeof buffer_) {
        fwrite(s, 1, n, stdout);
        return *this;
      }
    }
    memcpy(buffer_ + used_, s, n);
    used_ += n;
    return *this;
  }

  // A signed decimal, right-aligned in `width` characters with blanks ("%i",
  // "%li", "%2i", "%8li").
  report_text &number(long v, int width = 0) {
    unsigned long magnitude = v < 0 ? 0ul - static_cast<unsigned long>(v) : static_cast<unsigned long>(v);
    return digits(magnitude, v < 0, width);
  }
  // An unsigned decimal, likewise ("%lu", "%2lu").
  report_text &unsigned_number(unsigned long v, int width = 0) { return digits(v, false, width); }

  // Two upper-case hexadecimal digits ("%02X" of a byte).
  report_text &hex_byte(uint8_t v) {
    static const char hex[] = "0123456789ABCDEF";
    const char text[2] = {hex[v >> 4], hex[v & 15]};
    return put(text, 2);
  }

  void flush() {
    if (used_) fwrite(buffer_, 1, used_, stdout);
    used_ = 0;
  }

 private:
  report_text &digits(unsigned long magnitude, bool negative, int width) {
    char text[32];
    char *const end = text + sizeof text;
    char *p = end;
    do {
      *--p = static_cast<char>('0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude != 0);
    if (negative) *--p = '-';
    while (end - p < width) *--p = ' ';  // widths are at most 8
    return put(p, static_cast<size_t>(end - p));
  }

  char buffer_[1 << 16];
  size_t used_ = 0;
};

// "%s(%li, %li)  --->  (%li, %li)  =  %li * %li\n"
void print_box(report_text &out, const char *label, const dcc_box_rec &b) {
  out << label << "(";
  out.number(li(b.xmin)) << ", ";
  out.number(li(b.ymin)) << ")  --->  (";
  out.number(li(b.xmax)) << ", ";
  out.number(li(b.ymax)) << ")  =  ";
  out.number(li(b.width)) << " * ";
  out.number(li(b.height)) << "\n";
}

// "%i * %i = %i\n" of a grid's counts and their product, as 32-bit values that wrap.
void print_cells(report_text &out, const char *label, int32_t w, int32_t h) {
  out << label;
  out.number(w) << " * ";
  out.number(h) << " = ";
  out.number(dcc_wrap(int64_t{w} * h)) << "\n";
}

void print_frame(report_text &out, const dcc_direction_rec &dir, const dcc_frame_rec &fr, int f) {
  out << "\n   frame ";
  out.number(f, 3) << "\n";
  // The fields are printed in this order, each when its width code is not 0.
  const struct {
    uint32_t code;
    const char *label;
    bool is_signed;
    uint32_t value;
  } fields[] = {
      {dir.variable0_bits, "      variable0      = ", false, fr.variable0},
      {dir.width_bits, "      width          = ", false, fr.width},
      {dir.height_bits, "      height         = ", false, fr.height},
      {dir.xoffset_bits, "      xoffset        = ", true, static_cast<uint32_t>(fr.xoffset)},
      {dir.yoffset_bits, "      yoffset        = ", true, static_cast<uint32_t>(fr.yoffset)},
      {dir.optional_bytes_bits, "      optional_bytes = ", false, fr.optional_bytes},
      {dir.coded_bytes_bits, "      coded_bytes    = ", false, fr.coded_bytes},
  };
  for (const auto &field : fields) {
    if (!field.code) continue;
    out << field.label;
    if (field.is_signed)
      out.number(li(field.value));
    else
      out.unsigned_number(lu(field.value));
    out << "\n";
  }
  out << "      bottom_up      = ";
  out.number(li(fr.bottom_up)) << "\n";
  print_box(out, "      box            = ", fr.box);
  // Relative to the direction box; computed as 32-bit values that wrap.
  dcc_box_rec box2 = {dcc_wrap(int64_t{fr.box.xmin} - dir.box.xmin), dcc_wrap(int64_t{fr.box.ymin} - dir.box.ymin),
                      dcc_wrap(int64_t{fr.box.xmax} - dir.box.xmin), dcc_wrap(int64_t{fr.box.ymax} - dir.box.ymin),
                      fr.box.width, fr.box.height};
  print_box(out, "      box2           = ", box2);
  print_cells(out, "      cells          = ", fr.nb_cells_w, fr.nb_cells_h);
  // A frame without a grid has no first cell: it prints as 0, 0.
  long x0 = fr.cell ? li(fr.cell[0].x0) : 0, y0 = fr.cell ? li(fr.cell[0].y0) : 0;
  out << "      1st cell0_x, y = ";
  out.number(x0) << ", ";
  out.number(y0) << "\n";
  if (fr.optional_bytes != 0) {
    out << "      optional datas =";
    // The count prints as a signed number: 2^31 or more prints no byte. A
    // frame whose bytes were never read has no block and prints none.
    if (fr.optional_byte_data)
      for (int32_t i = 0; i < static_cast<int32_t>(fr.optional_bytes); ++i)
        out.put(" ", 1).hex_byte(fr.optional_byte_data[i]);
    out << "\n";
  }
}

// "%8li bits (read %8li)\n"
void print_stream(report_text &out, const char *label, uint32_t size, uint32_t read) {
  out << label;
  out.number(li(size), 8) << " bits (read ";
  out.number(li(read), 8) << ")\n";
}

void print_direction(report_text &out, const dcc_file_rec *record, int d) {
  const dcc_direction_rec &dir = record->direction[d];
  out << "\ndirection ";
  out.number(d, 2) << "\n";
  out << "   outsize_coded       = ";
  out.number(li(dir.outsize_coded)) << " bytes\n";
  out << "   compression_flag    = ";
  out.number(li(dir.compression_flag)) << "\n";
  const struct {
    const char *label;
    uint32_t code;
  } codes[] = {
      {"   variable0_bits      = ", dir.variable0_bits},
      {"   width_bits          = ", dir.width_bits},
      {"   height_bits         = ", dir.height_bits},
      {"   xoffset_bits        = ", dir.xoffset_bits},
      {"   yoffset_bits        = ", dir.yoffset_bits},
      {"   optional_bytes_bits = ", dir.optional_bytes_bits},
      {"   coded_bytes_bits    = ", dir.coded_bytes_bits},
  };
  // "%2lu  (%2i bits)\n"
  for (const auto &c : codes) {
    out << c.label;
    out.unsigned_number(lu(c.code), 2) << "  (";
    out.number(code_bits(c.code), 2) << " bits)\n";
  }
  print_box(out, "   box                 = ", dir.box);
  print_cells(out, "   cells               = ", dir.nb_cells_w, dir.nb_cells_h);
  out << "   KWEDO.DLL offsets   = ";
  out.number(li(dir.box.xmin)) << ", ";
  out.number(li(dir.box.ymax)) << " (in version < 3.0)\n\n";
  print_stream(out, "   equal_cell_bitstream_size       = ", dir.equal_cell_bitstream_size, dir.equal_cell.cur_bit_num);
  print_stream(out, "   pixel_mask_bitstream_size       = ", dir.pixel_mask_bitstream_size, dir.pixel_mask.cur_bit_num);
  print_stream(out, "   encoding_type_bitstream_size    = ", dir.encoding_type_bitstream_size,
               dir.encoding_type.cur_bit_num);
  print_stream(out, "   raw_pixel_bitstream_size        = ", dir.raw_pixel_bitstream_size, dir.raw_pixel.cur_bit_num);
  print_stream(out, "   pixel_code_and_displacment.size = ", dir.pixel_code_and_displacment.size,
               dir.pixel_code_and_displacment.cur_bit_num);
  // 16 lines of 16 entries, each " %3i": a byte has at most 3 digits, so
  // that is the entry right-aligned in 4 characters.
  out << "\n   pixel_values :\n";
  for (int i = 0; i < DCC_PALETTE_SIZE; ++i) {
    out.number(dir.pixel_values[i], 4);
    if (i % 16 == 15) out << "\n";
  }
  for (int f = 0; f < record->frames_per_dir; ++f) print_frame(out, dir, record->frame[d][f], f);
}

}  // namespace

void dcc_print_report(const dcc_file_rec *record) {
  report_text out;
  out << "file_signature = ";
  out.number(record->file_signature) << "\n";
  out << "version        = ";
  out.number(record->version) << "\n";
  out << "directions     = ";
  out.number(record->directions) << "\n";
  out << "frames_per_dir = ";
  out.number(li(record->frames_per_dir)) << "\n";
  out << "tag            = ";
  out.number(li(record->tag)) << "\n";
  out << "final_dc6_size = ";
  out.number(li(record->final_dc6_size)) << " bytes\n";
  print_box(out, "\nbox                = ", record->box);
  for (int d = 0; d < record->directions; ++d) print_direction(out, record, d);
  out << "\ndcc_error[] :\n";
  out.put(dcc_error, strnlen(dcc_error, sizeof dcc_error));
}
