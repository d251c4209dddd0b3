#include "shown_names.h"

#include <cstdio>

namespace {

// The length of the control character at `at`, 0 when there is none.
size_t control_at(const std::string &s, size_t at) {
  const unsigned char c = static_cast<unsigned char>(s[at]);
  if (c < 0x20 || c == 0x7f) return 1;
  if (c == 0xc2 && at + 1 < s.size()) {
    const unsigned char next = static_cast<unsigned char>(s[at + 1]);
    if (next >= 0x80 && next <= 0x9f) return 2;  // U+0080 to U+009F in UTF-8
  }
  return 0;
}

void escape_byte(unsigned char c, std::string *out) {
  static const char letters[] = "abtnvfr";  // \a (7) to \r (13)
  if (c >= 7 && c <= 13) {
    *out += '\\';
    *out += letters[c - 7];
    return;
  }
  char octal[8];
  snprintf(octal, sizeof octal, "\\%03o", c);
  *out += octal;
}

}  // namespace

std::string shown_name(const std::string &name) {
  bool plain = true;
  for (size_t i = 0; i < name.size() && plain; ++i) plain = control_at(name, i) == 0;
  if (plain) return name;
  std::string out = control_at(name, 0) > 0 ? "''" : "";  // as ls begins such a name
  for (size_t i = 0; i < name.size();) {
    if (control_at(name, i) > 0) {
      out += "$'";
      for (size_t n; i < name.size() && (n = control_at(name, i)) > 0; i += n)
        for (size_t k = 0; k < n; ++k) escape_byte(static_cast<unsigned char>(name[i + k]), &out);
      out += "'";
    } else {
      out += "'";
      for (; i < name.size() && control_at(name, i) == 0; ++i) {
        if (name[i] == '\'') out += "'\\''";  // ends the quote, a quoted quote, opens another
        else out += name[i];
      }
      out += "'";
    }
  }
  return out;
}

std::string shown_text(const std::string &text) {
  std::string out;
  for (size_t i = 0, n; i < text.size(); i += n ? n : 1) {
    n = control_at(text, i);
    if (n == 0) out += text[i];
    for (size_t k = 0; k < n; ++k) escape_byte(static_cast<unsigned char>(text[i + k]), &out);
  }
  return out;
}
