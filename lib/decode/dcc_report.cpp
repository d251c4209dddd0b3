// The structure report: file header, every direction announced with its
// frames, then the error text, each line by its format in dcc_report_lines.h.
//
// The report of a large file has tens of thousands of lines of a few fields
// each: the text is put together here, field by field, in a buffer that goes
// out in large pieces, rather than through a formatted print per line. The
// formats are cut into pieces at compile time and their numbers written with
// std::to_chars, which gives the digits that printf would.
#include "dcc_report.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

#include "dcc_bitstream.h"
#include "dcc_error.h"
#include "dcc_report_lines.h"

namespace {

long li(uint32_t v) { return static_cast<long>(static_cast<int32_t>(v)); }
long li(int32_t v) { return static_cast<long>(v); }
long lu(uint32_t v) { return static_cast<long>(v); }

// Bits that a width code stands for; the report may run on a record whose
// codes were never read (all 0).
int code_bits(uint32_t code) { return dcc_width_table[code & 15]; }

// A format of the table cut into its literal pieces and conversions, at
// compile time, so that printing a line only copies pieces and numbers.
struct report_conversion {
  uint16_t literal_start, literal_length;  // the text before the conversion
  char kind;                               // 'i', 'u' or 'X'
  uint8_t width;                           // padded on the left to this many characters
};
struct report_format {
  report_conversion conversions[6];  // a box line has the most
  int count;
  uint16_t tail_start, tail_length;  // the text after the last conversion
};

constexpr report_format compiled(const char *f) {
  report_format r{{}, 0, 0, 0};
  int at = 0, start = 0;
  while (f[at] != 0) {
    if (f[at] != '%') {
      ++at;
      continue;
    }
    report_conversion &c = r.conversions[r.count++];
    c.literal_start = static_cast<uint16_t>(start);
    c.literal_length = static_cast<uint16_t>(at - start);
    ++at;
    for (; f[at] >= '0' && f[at] <= '9'; ++at) c.width = static_cast<uint8_t>(c.width * 10 + (f[at] - '0'));
    if (f[at] == 'l') ++at;
    c.kind = f[at++];
    start = at;
  }
  r.tail_start = static_cast<uint16_t>(start);
  r.tail_length = static_cast<uint16_t>(at - start);
  return r;
}

// The report's text on its way out, through a buffer that goes out in large
// pieces: appended to a string, or handed to a stream with fwrite, when the
// buffer fills and when the report ends, so that it lands after whatever was
// written there before. Numbers are written straight into the buffer.
class report_text {
 public:
  explicit report_text(FILE *file) : file_(file) {}
  explicit report_text(std::string *text) : text_(text) {}
  report_text(const report_text &) = delete;
  report_text &operator=(const report_text &) = delete;
  ~report_text() { flush(); }

  report_text &put(const char *s, size_t n) {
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

  // One value by its conversion: "%i" and "%li" a signed number, "%lu" an
  // unsigned one, each right-aligned in its width with blanks, "%02X" a byte.
  void convert(const report_conversion &c, long v) {
    constexpr size_t longest = 24;  // a 64-bit number with its sign, or a padded one
    if (sizeof buffer_ - used_ < longest) flush();
    char *at = buffer_ + used_;
    if (c.kind == 'X') {
      static const char hex[] = "0123456789ABCDEF";
      at[0] = hex[static_cast<uint8_t>(v) >> 4];
      at[1] = hex[v & 15];
      used_ += 2;
      return;
    }
    const std::to_chars_result r = c.kind == 'u' ? std::to_chars(at, at + longest, static_cast<unsigned long>(v))
                                                 : std::to_chars(at, at + longest, v);
    const size_t length = static_cast<size_t>(r.ptr - at);
    if (length < c.width) {  // widths are at most 8
      const size_t pad = c.width - length;
      memmove(at + pad, at, length);
      memset(at, ' ', pad);
      used_ += pad;
    }
    used_ += length;
  }

  // Where the text has reached, for text_since.
  uint64_t position() const { return gone_ + used_; }
  // The text from `position` on while it is still in the buffer; empty once
  // it went out.
  std::string_view text_since(uint64_t position) const {
    if (position < gone_) return {};
    return std::string_view(buffer_ + (position - gone_), used_ - (position - gone_));
  }

  // False when a write to the stream failed.
  bool flush() {
    if (used_) write(buffer_, used_);
    gone_ += used_;
    used_ = 0;
    return !failed_;
  }

 private:
  void write(const char *s, size_t n) {
    if (text_)
      text_->append(s, n);
    else if (fwrite(s, 1, n, file_) != n)
      failed_ = true;
  }

  FILE *file_ = nullptr;
  std::string *text_ = nullptr;
  bool failed_ = false;
  char buffer_[1 << 16];
  size_t used_ = 0;
  uint64_t gone_ = 0;  // bytes of text that went out before the buffer's
};

// One line (or piece) of the table, its format cut at compile time: every
// literal piece is copied with a size known to the compiler. The values come
// in the order of the format's conversions, as many as it has.
template <const char *format>
struct compiled_line {
  static constexpr report_format value = compiled(format);
};
template <const char *format, size_t... i>
void print_pieces(report_text &out, const long *values, std::index_sequence<i...>) {
  constexpr const report_format &f = compiled_line<format>::value;
  ((out.put(format + f.conversions[i].literal_start, f.conversions[i].literal_length),
    out.convert(f.conversions[i], values[i])),
   ...);
  out.put(format + f.tail_start, f.tail_length);
}
template <const char *format, typename... number>
void print(report_text &out, number... values) {
  static_assert(sizeof...(values) == compiled_line<format>::value.count, "a value for every conversion");
  const long all[sizeof...(values) + 1] = {static_cast<long>(values)...};
  print_pieces<format>(out, all, std::make_index_sequence<sizeof...(values)>{});
}

template <const char *format>
void print_box(report_text &out, const dcc_box_rec &b) {
  print<format>(out, li(b.xmin), li(b.ymin), li(b.xmax), li(b.ymax), li(b.width), li(b.height));
}

// A grid's counts and their product, as 32-bit values that wrap.
template <const char *format>
void print_cells(report_text &out, int32_t w, int32_t h) {
  print<format>(out, li(w), li(h), li(dcc_wrap(int64_t{w} * h)));
}

// Everything a frame's lines after the first are printed from, the
// direction's fields aside: frames whose facts are the same print the same
// lines.
struct frame_facts {
  int32_t values[19];
  explicit frame_facts(const dcc_frame_rec &fr)
      : values{static_cast<int32_t>(fr.variable0), static_cast<int32_t>(fr.width), static_cast<int32_t>(fr.height),
               fr.xoffset, fr.yoffset, static_cast<int32_t>(fr.optional_bytes), static_cast<int32_t>(fr.coded_bytes),
               fr.bottom_up, fr.box.xmin, fr.box.ymin, fr.box.xmax, fr.box.ymax, fr.box.width, fr.box.height,
               fr.nb_cells_w, fr.nb_cells_h, fr.cell ? fr.cell[0].x0 : 0, fr.cell ? fr.cell[0].y0 : 0,
               fr.cell != nullptr} {}
  bool operator==(const frame_facts &o) const { return memcmp(values, o.values, sizeof values) == 0; }
};

// A frame's lines after its first.
void print_frame_body(report_text &out, const dcc_direction_rec &dir, const dcc_frame_rec &fr) {
  // The header fields, in header order, each when its width code is not 0.
  if (dir.variable0_bits) print<DCC_LINE_VARIABLE0>(out, lu(fr.variable0));
  if (dir.width_bits) print<DCC_LINE_WIDTH>(out, lu(fr.width));
  if (dir.height_bits) print<DCC_LINE_HEIGHT>(out, lu(fr.height));
  if (dir.xoffset_bits) print<DCC_LINE_XOFFSET>(out, li(fr.xoffset));
  if (dir.yoffset_bits) print<DCC_LINE_YOFFSET>(out, li(fr.yoffset));
  if (dir.optional_bytes_bits) print<DCC_LINE_OPTIONAL_BYTES>(out, lu(fr.optional_bytes));
  if (dir.coded_bytes_bits) print<DCC_LINE_CODED_BYTES>(out, lu(fr.coded_bytes));
  print<DCC_LINE_BOTTOM_UP>(out, li(fr.bottom_up));
  print_box<DCC_LINE_FRAME_BOX>(out, fr.box);
  // Relative to the direction box; computed as 32-bit values that wrap.
  dcc_box_rec box2 = {dcc_wrap(int64_t{fr.box.xmin} - dir.box.xmin), dcc_wrap(int64_t{fr.box.ymin} - dir.box.ymin),
                      dcc_wrap(int64_t{fr.box.xmax} - dir.box.xmin), dcc_wrap(int64_t{fr.box.ymax} - dir.box.ymin),
                      fr.box.width, fr.box.height};
  print_box<DCC_LINE_FRAME_BOX2>(out, box2);
  print_cells<DCC_LINE_FRAME_CELLS>(out, fr.nb_cells_w, fr.nb_cells_h);
  // A frame without a grid has no first cell: it prints as 0, 0.
  print<DCC_LINE_FIRST_CELL>(out, fr.cell ? li(fr.cell[0].x0) : 0, fr.cell ? li(fr.cell[0].y0) : 0);
  if (fr.optional_bytes != 0) {
    print<DCC_LINE_OPTIONAL_DATAS>(out);
    // The count prints as a signed number: 2^31 or more prints no byte. A
    // frame whose bytes were never read has no block and prints none.
    if (fr.optional_byte_data)
      for (int32_t i = 0; i < static_cast<int32_t>(fr.optional_bytes); ++i)
        print<DCC_LINE_OPTIONAL_BYTE>(out, fr.optional_byte_data[i]);
    print<DCC_LINE_END>(out);
  }
}

void print_direction(report_text &out, const dcc_file_rec *record, int d) {
  const dcc_direction_rec &dir = record->direction[d];
  print<DCC_LINE_DIRECTION>(out, d);
  print<DCC_LINE_OUTSIZE_CODED>(out, li(dir.outsize_coded));
  print<DCC_LINE_COMPRESSION_FLAG>(out, li(dir.compression_flag));
  print<DCC_LINE_VARIABLE0_BITS>(out, lu(dir.variable0_bits), code_bits(dir.variable0_bits));
  print<DCC_LINE_WIDTH_BITS>(out, lu(dir.width_bits), code_bits(dir.width_bits));
  print<DCC_LINE_HEIGHT_BITS>(out, lu(dir.height_bits), code_bits(dir.height_bits));
  print<DCC_LINE_XOFFSET_BITS>(out, lu(dir.xoffset_bits), code_bits(dir.xoffset_bits));
  print<DCC_LINE_YOFFSET_BITS>(out, lu(dir.yoffset_bits), code_bits(dir.yoffset_bits));
  print<DCC_LINE_OPTIONAL_BYTES_BITS>(out, lu(dir.optional_bytes_bits), code_bits(dir.optional_bytes_bits));
  print<DCC_LINE_CODED_BYTES_BITS>(out, lu(dir.coded_bytes_bits), code_bits(dir.coded_bytes_bits));
  print_box<DCC_LINE_DIRECTION_BOX>(out, dir.box);
  print_cells<DCC_LINE_DIRECTION_CELLS>(out, dir.nb_cells_w, dir.nb_cells_h);
  print<DCC_LINE_KWEDO_OFFSETS>(out, li(dir.box.xmin), li(dir.box.ymax));
  // The first four print the size read from the direction header, the last
  // the size held in its cursor.
  print<DCC_LINE_EQUAL_CELL_SIZE>(out, li(dir.equal_cell_bitstream_size), li(dir.equal_cell.cur_bit_num));
  print<DCC_LINE_PIXEL_MASK_SIZE>(out, li(dir.pixel_mask_bitstream_size), li(dir.pixel_mask.cur_bit_num));
  print<DCC_LINE_ENCODING_TYPE_SIZE>(out, li(dir.encoding_type_bitstream_size), li(dir.encoding_type.cur_bit_num));
  print<DCC_LINE_RAW_PIXEL_SIZE>(out, li(dir.raw_pixel_bitstream_size), li(dir.raw_pixel.cur_bit_num));
  print<DCC_LINE_PIXEL_CODES_SIZE>(out, li(dir.pixel_code_and_displacment.size),
                                   li(dir.pixel_code_and_displacment.cur_bit_num));
  print<DCC_LINE_PIXEL_VALUES>(out);
  for (int i = 0; i < DCC_PALETTE_SIZE; ++i) {
    print<DCC_LINE_PIXEL_VALUE>(out, dir.pixel_values[i]);
    if (i % DCC_PIXEL_VALUES_PER_LINE == DCC_PIXEL_VALUES_PER_LINE - 1) print<DCC_LINE_END>(out);
  }
  // The frames of a direction mostly share their box, and then all their
  // lines but the first: a frame of the same facts as the one before it
  // (and no optional bytes) copies that one's lines.
  std::string body;
  frame_facts last(record->frame[d][0]);
  bool have_body = false;
  for (int f = 0; f < record->frames_per_dir; ++f) {
    const dcc_frame_rec &fr = record->frame[d][f];
    print<DCC_LINE_FRAME>(out, f);
    const frame_facts facts(fr);
    if (have_body && facts == last) {
      out.put(body);
      continue;
    }
    const uint64_t start = out.position();
    print_frame_body(out, dir, fr);
    const std::string_view printed = out.text_since(start);
    have_body = fr.optional_bytes == 0 && !printed.empty();
    if (have_body) {
      body.assign(printed.data(), printed.size());
      last = facts;
    }
  }
}

void print_report(report_text &out, const dcc_file_rec *record, const char *error_text) {
  print<DCC_LINE_FILE_SIGNATURE>(out, record->file_signature);
  print<DCC_LINE_VERSION>(out, record->version);
  print<DCC_LINE_DIRECTIONS>(out, record->directions);
  print<DCC_LINE_FRAMES_PER_DIR>(out, li(record->frames_per_dir));
  print<DCC_LINE_TAG>(out, li(record->tag));
  print<DCC_LINE_FINAL_DC6_SIZE>(out, li(record->final_dc6_size));
  print_box<DCC_LINE_FILE_BOX>(out, record->box);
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
