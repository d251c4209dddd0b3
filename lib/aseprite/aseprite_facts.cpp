/*
 * Writes the header facts of a DCC file as one-line texts and reads such texts back strictly. Each
 * writer joins a label and its fields; the matching parser asks one `fields` reader for the same
 * names in the same order, so the two must change together. The reader remembers a failure, which
 * lets the parsers chain their calls and stop at the first error. Numbers are range-checked as
 * int64_t before they are narrowed into the facts.
 */
#include "aseprite_facts.h"

#include <cerrno>
#include <cstdlib>
#include <limits>

namespace {

// Each label must begin with "kovrast ", the prefix that is_ase_facts looks for.
constexpr const char *file_label = "kovrast file:", *direction_label = "kovrast direction:",
                     *frame_label = "kovrast frame:";
constexpr const char hex_digits[] = "0123456789abcdef";

// int64_t holds both the unsigned and the signed 32-bit fields, so 4294967295 and -14 both print
// as they are.
std::string field(const char *name, int64_t value) { return std::string(" ") + name + "=" + std::to_string(value); }

// Reads the fields of a text in order: each " name=value".
class fields {
 public:
  // Keeps a reference to the text and the pointer to the error, so both must outlive the reader.
  fields(const std::string &text, const char *label, std::string *error) : text_(text), error_(error) {
    const std::string l(label);
    if (text_.compare(0, l.size(), l) != 0) ok_ = fail("it does not start with \"" + l + "\"");
    at_ = l.size();
  }

  // The raw value of the next field, which must be `name`.
  bool value(const char *name, std::string *v) {
    // After a wrong label at_ may lie past the end of the text, where compare would throw; this
    // test keeps it from being used.
    if (!ok_) return false;
    // The space and the "=" are part of the match, so "width" does not accept "width_codes=".
    const std::string want = std::string(" ") + name + "=";
    if (text_.compare(at_, want.size(), want) != 0) return ok_ = fail(std::string("no field ") + name + " where it belongs");
    at_ += want.size();
    // The value ends before the next space, which stays unread because the next field's match
    // begins with it. In " width=31 height=62" the value is "31" and at_ stops at the space before
    // "height".
    const size_t end = text_.find(' ', at_);
    *v = text_.substr(at_, end == std::string::npos ? std::string::npos : end - at_);
    at_ = end == std::string::npos ? text_.size() : end;
    return true;
  }

  bool number(const char *name, int64_t lo, int64_t hi, int64_t *out) {
    std::string v;
    if (!value(name, &v)) return false;
    // strtoll alone would also take leading blanks, a plus sign or trailing text. Here only digits
    // pass, with at most one minus in front: "-14" does, "3-1" and "" do not.
    const bool digits = !v.empty() && v.find_first_not_of("-0123456789") == std::string::npos &&
                        v.find('-', 1) == std::string::npos && v != "-";
    // strtoll sets errno on overflow but never clears it, so an old value would look like a
    // failure.
    errno = 0;
    char *end = nullptr;
    const long long n = digits ? std::strtoll(v.c_str(), &end, 10) : 0;
    if (!digits || errno != 0 || n < lo || n > hi)
      return ok_ = fail(std::string(name) + "=" + v + " is not a number from " + std::to_string(lo) + " to " +
                        std::to_string(hi));
    *out = n;
    return true;
  }

  // Call it after the last field: text left over is an error, and an earlier error is kept.
  bool end() {
    if (ok_ && at_ != text_.size()) ok_ = fail("more after its last field: \"" + text_.substr(at_) + "\"");
    return ok_;
  }

 private:
  // Returns false so that callers can set ok_ and return in one statement.
  bool fail(const std::string &what) {
    *error_ = what;
    return false;
  }
  const std::string &text_;
  std::string *error_;
  size_t at_ = 0;
  bool ok_ = true;
};

constexpr int64_t u32 = std::numeric_limits<uint32_t>::max();
constexpr int64_t i32_lo = std::numeric_limits<int32_t>::min(), i32_hi = std::numeric_limits<int32_t>::max();

}  // namespace

bool is_ase_facts(const std::string &text) { return text.compare(0, 8, "kovrast ") == 0; }

std::string ase_file_facts_text(const dcc_file_facts &f) {
  return std::string(file_label) + field("signature", f.file_signature) + field("version", f.version) +
         field("directions", f.directions) + field("frames_per_dir", f.frames_per_dir) + field("tag", f.tag) +
         field("final_dc6_size", f.final_dc6_size);
}

std::string ase_direction_facts_text(const dcc_direction_facts &f) {
  std::string codes;
  // Commas without spaces, since a space would end the value when it is read back.
  for (int i = 0; i < DCC_NB_FRAME_FIELDS; ++i) codes += (i ? "," : "") + std::to_string(f.width_codes[i]);
  return std::string(direction_label) + field("outsize_coded", f.outsize_coded) +
         field("compression_flag", f.compression_flag) + " width_codes=" + codes;
}

std::string ase_frame_facts_text(const dcc_frame_facts &f, const std::vector<uint8_t> &optional_bytes) {
  std::string text = std::string(frame_label) + field("variable0", f.variable0) + field("width", f.width) +
                     field("height", f.height) + field("xoffset", f.xoffset) + field("yoffset", f.yoffset) +
                     field("optional_bytes", f.optional_bytes) + field("coded_bytes", f.coded_bytes) +
                     field("bottom_up", f.bottom_up);
  // The parser expects this field exactly when the optional_bytes number is above 0, with two
  // digits a byte, so the vector's size must equal f.optional_bytes for the text to read back.
  if (!optional_bytes.empty()) {
    text += " optional=";
    for (uint8_t b : optional_bytes) text += hex_digits[b >> 4], text += hex_digits[b & 15];
  }
  return text;
}

bool parse_ase_file_facts(const std::string &text, dcc_file_facts *facts, std::string *error) {
  fields r(text, file_label, error);
  int64_t v[6];
  if (!r.number("signature", 0, 255, &v[0]) || !r.number("version", 0, 255, &v[1]) ||
      !r.number("directions", 0, 255, &v[2]) || !r.number("frames_per_dir", i32_lo, i32_hi, &v[3]) ||
      !r.number("tag", i32_lo, i32_hi, &v[4]) || !r.number("final_dc6_size", i32_lo, i32_hi, &v[5]) || !r.end())
    return false;
  // Reached only when the whole text has passed, so a refused text leaves *facts as it was, and
  // the casts lose nothing.
  facts->file_signature = static_cast<uint8_t>(v[0]);
  facts->version = static_cast<uint8_t>(v[1]);
  facts->directions = static_cast<uint8_t>(v[2]);
  facts->frames_per_dir = static_cast<int32_t>(v[3]);
  facts->tag = static_cast<int32_t>(v[4]);
  facts->final_dc6_size = static_cast<int32_t>(v[5]);
  return true;
}

bool parse_ase_direction_facts(const std::string &text, dcc_direction_facts *facts, std::string *error) {
  fields r(text, direction_label, error);
  int64_t outsize, flag;
  std::string codes;
  if (!r.number("outsize_coded", 0, u32, &outsize) || !r.number("compression_flag", 0, 3, &flag) ||
      !r.value("width_codes", &codes) || !r.end())
    return false;
  size_t at = 0;
  for (int i = 0; i < DCC_NB_FRAME_FIELDS; ++i) {
    const size_t end = codes.find(',', at);
    const std::string one = codes.substr(at, end == std::string::npos ? std::string::npos : end - at);
    const bool last = i == DCC_NB_FRAME_FIELDS - 1;
    // Two digits at most keep stoi in range. A comma must follow every code but the last:
    // "0,4,4,6,6,0" fails at its sixth code, which has none, and an eighth code fails at the
    // seventh, which has one.
    if (one.empty() || one.size() > 2 || one.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(one) > 15 || (end == std::string::npos) != last) {
      *error = "width_codes=" + codes + " is not seven numbers from 0 to 15 between commas";
      return false;
    }
    // Stored as each code passes, so a list refused further on leaves the earlier codes in *facts.
    facts->width_codes[i] = static_cast<uint8_t>(std::stoi(one));
    at = end + 1;
  }
  facts->outsize_coded = static_cast<uint32_t>(outsize);
  facts->compression_flag = static_cast<uint32_t>(flag);
  return true;
}

bool parse_ase_frame_facts(const std::string &text, dcc_frame_facts *facts, std::vector<uint8_t> *optional_bytes,
                           std::string *error) {
  fields r(text, frame_label, error);
  int64_t v[8];
  if (!r.number("variable0", 0, u32, &v[0]) || !r.number("width", 0, u32, &v[1]) ||
      !r.number("height", 0, u32, &v[2]) || !r.number("xoffset", i32_lo, i32_hi, &v[3]) ||
      !r.number("yoffset", i32_lo, i32_hi, &v[4]) || !r.number("optional_bytes", 0, u32, &v[5]) ||
      !r.number("coded_bytes", 0, u32, &v[6]) || !r.number("bottom_up", 0, 1, &v[7]))
    return false;
  optional_bytes->clear();
  // With a count of 0 no "optional" field is read, and r.end() refuses one that is there.
  if (v[5] > 0) {
    std::string hex;
    if (!r.value("optional", &hex)) return false;
    // A count of 2 needs exactly 4 characters, such as "0a1b"; upper-case digits are refused.
    if (hex.size() != static_cast<uint64_t>(v[5]) * 2 || hex.find_first_not_of(hex_digits) != std::string::npos) {
      *error = "optional= holds " + std::to_string(hex.size()) + " characters, not the " + std::to_string(v[5] * 2) +
               " lower-case hexadecimal digits of its " + std::to_string(v[5]) + " optional bytes";
      return false;
    }
    for (size_t i = 0; i < hex.size(); i += 2) {
      // Relies on the check above: "1b" gives 1 and 11, and 1 << 4 | 11 is 27.
      auto digit = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
      optional_bytes->push_back(static_cast<uint8_t>(digit(hex[i]) << 4 | digit(hex[i + 1])));
    }
  }
  // *optional_bytes is already filled here, so a text refused for what follows changes it but not
  // *facts.
  if (!r.end()) return false;
  facts->variable0 = static_cast<uint32_t>(v[0]);
  facts->width = static_cast<uint32_t>(v[1]);
  facts->height = static_cast<uint32_t>(v[2]);
  facts->xoffset = static_cast<int32_t>(v[3]);
  facts->yoffset = static_cast<int32_t>(v[4]);
  facts->optional_bytes = static_cast<uint32_t>(v[5]);
  facts->coded_bytes = static_cast<uint32_t>(v[6]);
  facts->bottom_up = static_cast<int32_t>(v[7]);
  return true;
}
