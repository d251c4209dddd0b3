// The report is read line by line against the very format strings that
// kovrast prints it with (dcc_report_lines.h), each cut at its line ends. A number is taken from the line and printed again
// with its conversion; the line parses only when that gives back the same
// text, so padding, signs and leading zeros are exactly kovrast's.
#include "report_parser.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string_view>

#include "dcc_format.h"
#include "dcc_geometry.h"
#include "dcc_report_lines.h"
#include "input_file.h"

namespace {

// Enough for a row of 16 pixel values. scan refuses a line whose format has more conversions than
// this.
constexpr int max_values = 16;

// Whether printf spells a number so: `spaces` blanks, a minus sign where
// `negative`, then `digits`, for a conversion padded to `width` with blanks on
// the left, or with zeros after the sign where `zeros`. It pads what it prints
// of the value (no leading zeros, no sign for 0) and no further.
bool spelled_by_printf(size_t spaces, bool negative, std::string_view digits, int width, bool zeros) {
  const size_t significant = digits.find_first_not_of('0');
  if (negative && significant == std::string_view::npos) return false;  // "-0"
  const size_t body = (negative ? 1 : 0) + digits.size(), padded = static_cast<size_t>(width);
  const bool leading_zero = digits.size() > 1 && digits[0] == '0';
  if (!zeros) return !leading_zero && spaces == (padded > body ? padded - body : 0);
  return spaces == 0 && body >= padded && (body == padded || !leading_zero);
}

// Matches one line against a printf format of literals and the conversions
// %i, %li, %lu (with an optional width) and %02X. Values of %i and %li are
// 32-bit signed, of %lu 32-bit unsigned, as kovrast prints them. A number
// matches only as printf would print its value: padding, sign and leading
// zeros exactly.
bool scan(std::string_view line, const char *format, int64_t *values, int *count) {
  size_t at = 0;
  int n = 0;
  for (const char *f = format; *f != 0;) {
    if (*f != '%') {
      if (at >= line.size() || line[at] != *f) return false;
      ++at, ++f;
      continue;
    }
    ++f;
    const bool zeros = *f == '0';
    if (zeros) ++f;
    int width = 0;
    for (; *f >= '0' && *f <= '9'; ++f) width = width * 10 + (*f - '0');
    if (*f == 'l') ++f;
    const char conversion = *f++;
    if (conversion != 'i' && conversion != 'u' && conversion != 'X') return false;
    const int base = conversion == 'X' ? 16 : 10;
    // The candidate text: blanks (padding), a sign, then digits.
    size_t end = at;
    while (end < line.size() && line[end] == ' ') ++end;
    const size_t number = end;
    if (end < line.size() && line[end] == '-' && conversion == 'i') ++end;
    const size_t digits = end;
    while (end < line.size() && end - digits < 12 &&
           ((line[end] >= '0' && line[end] <= '9') || (base == 16 && line[end] >= 'A' && line[end] <= 'F')))
      ++end;
    if (end == digits || n >= max_values) return false;
    if (!spelled_by_printf(number - at, digits > number, line.substr(digits, end - digits), width, zeros)) return false;
    int64_t v = 0;
    std::from_chars(line.data() + number, line.data() + end, v, base);  // at most 12 digits: no overflow
    if (conversion == 'u' && (v < 0 || v > std::numeric_limits<uint32_t>::max())) return false;
    if (conversion == 'X' && (v < 0 || v > 255)) return false;
    if (conversion == 'i' && (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()))
      return false;
    values[n++] = v;
    at = end;
  }
  if (count) *count = n;
  return at == line.size();
}

// What a format looks like in a message: its conversions shown as <number>.
std::string shown(const char *format) {
  std::string out;
  for (const char *f = format; *f != 0;) {
    // Line ends are dropped because the result goes into a message of one line.
    if (*f == '\n') {
      ++f;
      continue;
    }
    if (*f != '%') {
      out += *f++;
      continue;
    }
    ++f;
    while ((*f >= '0' && *f <= '9') || *f == 'l') ++f;
    // Skips the conversion letter, so "frame %3i" is shown as "frame <number>".
    ++f;
    out += "<number>";
  }
  return out;
}

// A format as a message names it: quoted, or "an empty line".
std::string quoted(const char *format) {
  return *format == 0 ? std::string("an empty line") : "\"" + shown(format) + "\"";
}

class parser {
 public:
  // Reads from byte `at`, the start of line `line` (1 for the first).
  parser(const std::string &text, report_problem *problem, size_t at = 0, int line = 1)
      : text_(text), problem_(problem), pos_(at), line_no_(line - 1) {}

  // The report alone, from where the parser stands to the end.
  bool report(dcc_report *r);
  // The same, refused when it tells of a failed run.
  bool run(dcc_report *r);

  bool header_read() const { return header_read_; }
  // Where the report is read whole: its error section's text, and the number of the line it starts on.
  const std::string &error_section() const { return error_section_; }
  int error_section_line() const { return error_section_line_; }

 private:
  const std::string &text_;
  report_problem *problem_;
  size_t pos_ = 0;
  int line_no_ = 0;
  std::string_view line_;
  bool header_read_ = false;
  std::string error_section_;
  int error_section_line_ = 0;

  // Returns false in every case, so that a caller can report and leave in one statement.
  bool fail(int line, const std::string &what) {
    problem_->line = line;
    problem_->what = what;
    return false;
  }
  bool fail(const std::string &what) { return fail(line_no_, what); }

  // Moves to the next line; false (with a problem) at the end of the text.
  bool next(const char *expected) {
    if (pos_ >= text_.size()) {
      // Counted on, so that the problem names the line after the last one, where the expected line
      // should have been.
      ++line_no_;
      return fail(std::string("the report ends here; kovrast prints ") + quoted(expected) + " next");
    }
    size_t end = text_.find('\n', pos_);
    if (end == std::string::npos) end = text_.size();
    line_ = std::string_view(text_).substr(pos_, end - pos_);
    pos_ = end + 1;
    ++line_no_;
    return true;
  }

  // Also used for lines that match their format but hold a value out of range. It quotes the
  // current line, so it must be called before another line is read.
  bool unparsed(const char *format) {
    std::string text(line_.substr(0, 200));
    // Control bytes would upset the terminal or break the message into several lines.
    for (char &c : text)
      if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
    return fail("this line does not parse: \"" + text + (line_.size() > 200 ? "...\"" : "\"") + " (kovrast prints " +
                quoted(format) + " here)");
  }

  bool line(const char *format, int64_t *values = nullptr, int *count = nullptr) {
    int64_t local[max_values];
    if (!next(format)) return false;
    if (!scan(line_, format, values ? values : local, count)) return unparsed(format);
    return true;
  }

  // The lines of one format of the table, each piece up to a line end one
  // line; the values of its conversions in order.
  bool lines(const char *format, int64_t *values = nullptr) {
    // The limit in scan is for one line, while values here run on over all lines of the format, so
    // the array must hold them all. A format's final line end asks for no further line, but two in
    // a row do ask for an empty one: "a\n\nb\n" is three lines.
    int64_t local[max_values];
    int64_t *out = values ? values : local;
    for (std::string_view f(format); !f.empty();) {
      const size_t end = f.find('\n');
      const std::string one(f.substr(0, end));
      int n = 0;
      if (!line(one.c_str(), out, &n)) return false;
      out += n;
      if (end == std::string_view::npos) break;
      f.remove_prefix(end + 1);
    }
    return true;
  }

  bool box_line(const char *format, dcc_box_rec *box) {
    int64_t v[6];
    if (!lines(format, v)) return false;
    *box = {static_cast<int32_t>(v[0]), static_cast<int32_t>(v[1]), static_cast<int32_t>(v[2]),
            static_cast<int32_t>(v[3]), static_cast<int32_t>(v[4]), static_cast<int32_t>(v[5])};
    return true;
  }

  bool cells_line(const char *format) {
    int64_t v[3];
    if (!lines(format, v)) return false;
    if (v[2] != dcc_wrap(v[0] * v[1])) return fail("the cell count " + std::to_string(v[2]) + " is not " +
                                                 std::to_string(v[0]) + " * " + std::to_string(v[1]));
    return true;
  }

  bool failed_run();
  bool direction(int d, int32_t frames, pack_direction_input *dir, report_lines *lines);
  bool frame(int f, const pack_direction_input &dir, const dcc_box_rec &dir_box, dcc_enc_frame *fr, int *line);
  bool error_text();
};

bool same_box(const dcc_box_rec &a, const dcc_box_rec &b) {
  return a.xmin == b.xmin && a.ymin == b.ymin && a.xmax == b.xmax && a.ymax == b.ymax && a.width == b.width &&
         a.height == b.height;
}

std::string box_text(const dcc_box_rec &b) {
  char text[160];
  // The values of a box line, from its opening parenthesis to its line end.
  std::string values(std::strchr(DCC_LINE_FRAME_BOX, '('));
  values.pop_back();
  std::snprintf(text, sizeof text, values.c_str(), static_cast<long>(b.xmin), static_cast<long>(b.ymin),
                static_cast<long>(b.xmax), static_cast<long>(b.ymax), static_cast<long>(b.width),
                static_cast<long>(b.height));
  return text;
}

// kovrast's own lines when it could not load or decode the file: the
// "Fatal error while ..." line, then the messages.
bool parser::failed_run() {
  std::string messages;
  size_t at = text_.find('\n');
  while (at != std::string::npos && at + 1 < text_.size()) {
    size_t end = text_.find('\n', at + 1);
    std::string part = text_.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
    if (part.empty()) break;
    if (!messages.empty()) messages += "; ";
    messages += part;
    // Tested after a line is added, so the messages are cut between lines and can run somewhat
    // over 400 bytes.
    if (messages.size() > 400) break;
    at = end;
  }
  // Without a line end find gives the largest size_t, and the minimum is then 200.
  std::string first = text_.substr(0, std::min(text_.find('\n'), size_t{200}));
  return fail(1, "the report of a failed run: " + first + (messages.empty() ? "" : " " + messages));
}

bool parser::run(dcc_report *r) {
  if (text_.compare(0, sizeof DCC_FATAL_PREFIX - 1, DCC_FATAL_PREFIX) == 0) return failed_run();
  if (!report(r)) return false;
  if (error_section_.empty()) return true;
  std::string messages = error_section_.substr(0, 400);
  for (char &c : messages)
    if (c == '\n') c = ' ';
  while (!messages.empty() && messages.back() == ' ') messages.pop_back();
  return fail(error_section_line_, "the run failed: " + messages);
}

bool parser::report(dcc_report *r) {
  int64_t v[max_values];
  if (!lines(DCC_LINE_FILE_SIGNATURE, v)) return false;
  if (v[0] < 0 || v[0] > 255) return unparsed(DCC_LINE_FILE_SIGNATURE);
  dcc_file_facts &file = r->facts.facts;
  file.file_signature = static_cast<uint8_t>(v[0]);
  if (!lines(DCC_LINE_VERSION, v)) return false;
  if (v[0] < 0 || v[0] > 255) return unparsed(DCC_LINE_VERSION);
  file.version = static_cast<uint8_t>(v[0]);
  if (!lines(DCC_LINE_DIRECTIONS, v)) return false;
  if (v[0] < 0 || v[0] > 255) return unparsed(DCC_LINE_DIRECTIONS);
  // Counts over what a file holds are refused as they are read, before the
  // rest of the report is parsed for them.
  if (v[0] > DCC_MAX_DIRECTIONS)
    return fail(std::to_string(v[0]) + " directions, a DCC file holds at most " + std::to_string(DCC_MAX_DIRECTIONS));
  const int directions = static_cast<int>(v[0]);
  file.directions = static_cast<uint8_t>(directions);
  if (!lines(DCC_LINE_FRAMES_PER_DIR, v)) return false;
  if (v[0] < 0) return fail("frames_per_dir " + std::to_string(v[0]) + " is not a number of frames");
  if (v[0] > DCC_MAX_FRAMES)
    return fail(std::to_string(v[0]) + " frames per direction, a DCC file holds at most " +
                std::to_string(DCC_MAX_FRAMES));
  file.frames_per_dir = static_cast<int32_t>(v[0]);
  if (!lines(DCC_LINE_TAG, v)) return false;
  file.tag = static_cast<int32_t>(v[0]);
  if (!lines(DCC_LINE_FINAL_DC6_SIZE, v)) return false;
  file.final_dc6_size = static_cast<int32_t>(v[0]);
  if (!box_line(DCC_LINE_FILE_BOX, &r->file_box)) return false;
  header_read_ = true;

  std::vector<pack_direction_input> &dirs = r->facts.directions;
  dirs.clear();
  dirs.reserve(static_cast<size_t>(directions));
  r->lines.assign(static_cast<size_t>(directions), report_lines());
  r->direction_boxes.reserve(static_cast<size_t>(directions));
  for (int d = 0; d < directions; ++d) {
    dirs.emplace_back();
    if (!direction(d, file.frames_per_dir, &dirs.back(), &r->lines[static_cast<size_t>(d)])) return false;
    r->direction_boxes.push_back(pack_direction_box(dirs.back()));
  }
  return error_text();
}

bool parser::direction(int d, int32_t frames, pack_direction_input *dir, report_lines *at) {
  int64_t v[max_values];
  if (!lines(DCC_LINE_DIRECTION, v)) return false;
  at->direction = line_no_;
  if (v[0] != d) return fail("direction " + std::to_string(v[0]) + " where kovrast prints direction " + std::to_string(d));
  if (!lines(DCC_LINE_OUTSIZE_CODED, v)) return false;
  dir->outsize_coded = static_cast<uint32_t>(static_cast<int32_t>(v[0]));
  if (!lines(DCC_LINE_COMPRESSION_FLAG, v)) return false;
  if (v[0] < 0 || v[0] > 3) return fail("compression_flag " + std::to_string(v[0]) + " is not one of 0 to 3");
  dir->compression_flag = static_cast<uint32_t>(v[0]);
  for (int i = 0; i < DCC_NB_FRAME_FIELDS; ++i) {
    if (!lines(DCC_LINE_WIDTH_CODES[i], v)) return false;
    if (v[0] > 15 || v[1] != dcc_width_table[v[0]])
      return fail("width code " + std::to_string(v[0]) + " with " + std::to_string(v[1]) + " bits is not a width code");
    dir->width_codes[i] = static_cast<uint8_t>(v[0]);
  }
  dcc_box_rec box;
  if (!box_line(DCC_LINE_DIRECTION_BOX, &box)) return false;
  const int box_line_no = line_no_;
  if (!cells_line(DCC_LINE_DIRECTION_CELLS)) return false;
  if (!lines(DCC_LINE_KWEDO_OFFSETS, v)) return false;
  if (v[0] != box.xmin || v[1] != box.ymax)
    return fail("the offsets are not the direction box's xmin and ymax");
  for (const char *s : DCC_LINE_STREAMS)
    if (!lines(s)) return false;
  if (!lines(DCC_LINE_PIXEL_VALUES)) return false;
  std::string row;
  for (int i = 0; i < DCC_PIXEL_VALUES_PER_LINE; ++i) row += DCC_LINE_PIXEL_VALUE;
  for (int r = 0; r < 16; ++r) {
    if (!line(row.c_str(), v)) return false;
    for (int i = 0; i < 16; ++i)
      if (v[i] < 0 || v[i] > 255) return unparsed(row.c_str());
  }

  dir->frames.reserve(static_cast<size_t>(frames));
  at->frames.reserve(static_cast<size_t>(frames));
  for (int32_t f = 0; f < frames; ++f) {
    dir->frames.emplace_back();
    at->frames.emplace_back();
    if (!frame(f, *dir, box, &dir->frames.back(), &at->frames.back())) return false;
  }
  const dcc_box_rec from_frames = pack_direction_box(*dir);
  if (frames > 0 && !dcc_box_fits(dcc_box_unwrapped(from_frames)))
    return fail(box_line_no, "the frames' boxes span more than 32-bit sizes hold");
  if (!same_box(from_frames, box))
    return fail(box_line_no, "the direction box is not the union of its frames' boxes, " + box_text(from_frames));
  return true;
}

bool parser::frame(int f, const pack_direction_input &dir, const dcc_box_rec &dir_box, dcc_enc_frame *fr,
                   int *line) {
  int64_t v[max_values];
  if (!lines(DCC_LINE_FRAME, v)) return false;
  *line = line_no_;
  if (v[0] != f) return fail("frame " + std::to_string(v[0]) + " where kovrast prints frame " + std::to_string(f));
  int64_t field[DCC_NB_FRAME_FIELDS] = {0, 0, 0, 0, 0, 0, 0};
  for (int code = 0; code < DCC_NB_FRAME_FIELDS; ++code) {
    if (dir.width_codes[code] == 0) continue;
    if (!lines(DCC_LINE_FRAME_FIELDS[code], v)) return false;
    field[code] = v[0];
    if ((code == 1 || code == 2) && v[0] > std::numeric_limits<int32_t>::max())
      return fail("a frame " + std::to_string(v[0]) + " pixels " + (code == 1 ? "wide" : "high") +
                  " is more than 32-bit sizes hold");
  }
  fr->variable0 = static_cast<uint32_t>(field[0]);
  fr->width = static_cast<uint32_t>(field[1]);
  fr->height = static_cast<uint32_t>(field[2]);
  fr->xoffset = static_cast<int32_t>(field[3]);
  fr->yoffset = static_cast<int32_t>(field[4]);
  fr->optional_bytes = static_cast<uint32_t>(field[5]);
  fr->coded_bytes = static_cast<uint32_t>(field[6]);
  if (!lines(DCC_LINE_BOTTOM_UP, v)) return false;
  if (v[0] != 0 && v[0] != 1) return fail("bottom_up " + std::to_string(v[0]) + " is neither 0 nor 1");
  fr->bottom_up = static_cast<int32_t>(v[0]);

  dcc_box_rec box;
  if (!box_line(DCC_LINE_FRAME_BOX, &box)) return false;
  if (!dcc_box_fits(dcc_frame_box_wide(*fr))) return fail("the frame's header puts its box past 32-bit coordinates");
  const dcc_box_rec computed = dcc_frame_box(*fr);
  if (!same_box(computed, box)) return fail("the frame's header gives the box " + box_text(computed));
  dcc_box_rec relative;
  if (!box_line(DCC_LINE_FRAME_BOX2, &relative)) return false;
  const dcc_box_rec want = {dcc_wrap(int64_t{box.xmin} - dir_box.xmin), dcc_wrap(int64_t{box.ymin} - dir_box.ymin),
                            dcc_wrap(int64_t{box.xmax} - dir_box.xmin), dcc_wrap(int64_t{box.ymax} - dir_box.ymin),
                            box.width, box.height};
  if (!same_box(relative, want)) return fail("the frame box relative to the direction box is " + box_text(want));
  if (!cells_line(DCC_LINE_FRAME_CELLS)) return false;
  if (!lines(DCC_LINE_FIRST_CELL)) return false;

  if (fr->optional_bytes != 0) {
    const std::string label = DCC_LINE_OPTIONAL_DATAS, byte_format = DCC_LINE_OPTIONAL_BYTE;
    const std::string shown_line = label + byte_format + byte_format + " ...";
    if (!next(shown_line.c_str())) return false;
    if (line_.compare(0, label.size(), label) != 0) return unparsed(shown_line.c_str());
    std::string_view rest = line_.substr(label.size());
    const size_t byte_size = 3;  // a blank and two digits
    if (rest.size() % byte_size != 0) return unparsed(shown_line.c_str());
    for (size_t i = 0; i < rest.size(); i += byte_size) {
      int64_t byte;
      if (!scan(rest.substr(i, byte_size), byte_format.c_str(), &byte, nullptr)) return unparsed(shown_line.c_str());
      fr->optional.push_back(static_cast<uint8_t>(byte));
    }
    if (fr->optional.size() != fr->optional_bytes)
      return fail("optional_bytes is " + std::to_string(fr->optional_bytes) + ", the line holds " +
                  std::to_string(fr->optional.size()) + " bytes");
  }
  return true;
}

bool parser::error_text() {
  const std::string error_lines(dcc_line_literal(DCC_LINE_ERROR_TEXT));
  if (!lines(error_lines.c_str())) return false;
  if (pos_ > text_.size()) return fail("the report ends without a line end after \"dcc_error[] :\"");
  error_section_ = text_.substr(pos_);
  error_section_line_ = line_no_ + 1;
  return true;
}

}  // namespace

bool parse_report(const std::string &text, dcc_report *report, report_problem *problem) {
  *report = dcc_report();
  // The limit also keeps the number of lines well within an int.
  if (static_cast<int64_t>(text.size()) > REPORT_MAX_BYTES) {
    problem->line = 1;
    problem->what = "a report of more than " + std::to_string(REPORT_MAX_BYTES) + " bytes";
    return false;
  }
  const size_t nul = text.find('\0');
  if (nul != std::string::npos) {
    problem->line = 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(nul), '\n'));
    problem->what = "a NUL byte: this is not a text report";
    return false;
  }
  parser p(text, problem);
  return p.run(report);
}

namespace {

// The text of the report at `path`, read within the cap and without blocking.
bool read_report_text(const std::string &path, std::string *text, pack_error *error) {
  std::string reason;
  const input_status status = read_input_file(path, REPORT_MAX_BYTES, text, &reason);
  if (status == input_status::ok) return true;
  *error = input_refusal(
      status, {path + ": no report: ", path + ": not a report: ", path + ": can't read the report: "}, reason);
  return false;
}

}  // namespace

bool read_report_file(const std::string &path, dcc_report *report, pack_error *error) {
  *report = dcc_report();
  std::string text;
  if (!read_report_text(path, &text, error)) return false;
  report_problem problem;
  if (parse_report(text, report, &problem)) return true;
  *error = make_pack_error(pack_fault::loader, path + ":" + std::to_string(problem.line) + ": " + problem.what);
  return false;
}

namespace {

// The lines of `text` from `at` up to a blank line or the end, without the
// last line end.
std::string lines_from(const std::string &text, size_t at) {
  if (at >= text.size()) return "";
  size_t end = text.find("\n\n", at);
  if (end == std::string::npos) end = text.back() == '\n' ? text.size() - 1 : text.size();
  return text.substr(at, end - at);
}

std::string without_line_ends(std::string text) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

bool starts_with(const std::string &text, size_t at, const std::string &start) {
  return text.compare(at, start.size(), start) == 0;
}

// A report that begins with kovrast's "Fatal error while ..." lines.
void parse_failed_run(const std::string &text, const std::string &input, report_outcome *out) {
  const std::string first = text.substr(0, text.find('\n'));
  out->problem = {1, "the report of a failed run: " + first.substr(0, 200)};
  // The fatal line, up to the error text that follows it.
  std::string opening;
  for (const char *format : {DCC_LINE_FATAL_LOADING, DCC_LINE_FATAL_DECODING})
    if (!input.empty() && starts_with(text, 0, dcc_fatal_line(format, input))) opening = dcc_fatal_line(format, input);
  if (opening.empty() && first.size() < text.size() && first.size() >= 2 &&
      first.compare(first.size() - 2, 2, " :") == 0)
    opening = first + "\n";
  if (opening.empty()) {
    out->error_text = first;  // a fatal error said on its one line
    return;
  }
  // After a decoding failure the report of what was decoded follows the
  // error text and a line end, and ends with the error text once more.
  static const std::string report_start = "\n" + std::string(dcc_line_literal(DCC_LINE_FILE_SIGNATURE));
  const size_t messages = opening.size();
  const bool decoding = starts_with(text, 0, std::string(dcc_line_literal(DCC_LINE_FATAL_DECODING)));
  const size_t report_at = decoding ? text.find(report_start, messages - 1) : std::string::npos;
  std::string error_text;
  if (report_at == std::string::npos) {
    error_text = lines_from(text, messages);
  } else {
    error_text = without_line_ends(text.substr(messages, report_at - messages));
    const size_t at = report_at + 1;
    const int line = 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
    parser p(text, &out->problem, at, line);
    if (p.report(&out->report)) {
      if (p.error_section() == text.substr(messages, report_at - messages))
        out->whole = true;
      else
        out->problem = {p.error_section_line(), "the error text here is not the one the report starts with"};
    }
    out->header = p.header_read();
  }
  // A failure without messages is told by its fatal line.
  out->error_text = error_text.substr(0, error_text.find('\n')).empty() ? opening.substr(0, opening.size() - 1)
                                                                         : error_text;
}

}  // namespace

void parse_report_outcome(const std::string &text, const std::string &input, report_outcome *out) {
  *out = report_outcome();
  // Its size and bytes, as parse_report takes them.
  if (static_cast<int64_t>(text.size()) > REPORT_MAX_BYTES || text.find('\0') != std::string::npos) {
    dcc_report unused;
    parse_report(text, &unused, &out->problem);
    return;
  }
  if (starts_with(text, 0, DCC_FATAL_PREFIX)) return parse_failed_run(text, input, out);
  parser p(text, &out->problem);
  out->whole = p.report(&out->report);
  out->header = p.header_read();
  if (out->whole) out->error_text = without_line_ends(p.error_section());
}

bool read_report_outcome(const std::string &path, const std::string &input, report_outcome *outcome,
                         pack_error *error) {
  *outcome = report_outcome();
  std::string text;
  if (!read_report_text(path, &text, error)) return false;
  parse_report_outcome(text, input, outcome);
  return true;
}
