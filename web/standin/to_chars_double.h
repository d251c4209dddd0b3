// std::to_chars for a double, shortest form, for the WebAssembly build only:
// the C++ library of Debian's emscripten has the integer overloads and not
// the floating-point ones, and the sheet's JSON text (json_text.cpp) writes
// its numbers with it. Forced in before that source (-include), so that it
// compiles unchanged; every other build uses the C++ library's own.
//
// As the standard's plain overload: the fewest significant digits that read
// back as the value, in %f or %e style, whichever is shorter (%f on a tie),
// %e with a signed exponent of at least two digits; a whole number in %f
// style written exactly.
#ifndef KOVRAST_WEB_TO_CHARS_DOUBLE_H
#define KOVRAST_WEB_TO_CHARS_DOUBLE_H

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

namespace std {

inline to_chars_result to_chars(char *first, char *last, double value) {
  char e_form[40];
  // The shortest %.Ne that reads back as the value.
  for (int precision = 0; precision <= 17; ++precision) {
    snprintf(e_form, sizeof e_form, "%.*e", precision, value);
    if (strtod(e_form, nullptr) == value) break;
  }
  // Digits and exponent of it: [-]D[.DDD]e±XX.
  const char *p = e_form;
  std::string sign, digits;
  if (*p == '-') sign = "-", ++p;
  for (; *p && *p != 'e'; ++p)
    if (*p != '.') digits += *p;
  const int exponent = atoi(p + 1);
  std::string fixed = sign;
  const int n = static_cast<int>(digits.size());
  if (exponent < 0) {
    fixed += "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
  } else if (exponent + 1 >= n) {
    // A whole number in %f style is written exactly, beyond its shortest digits.
    char whole[320];
    snprintf(whole, sizeof whole, "%.0f", value);
    fixed = whole;
  } else {
    fixed += digits.substr(0, static_cast<size_t>(exponent + 1)) + "." + digits.substr(static_cast<size_t>(exponent + 1));
  }
  char exp_text[8];
  snprintf(exp_text, sizeof exp_text, "e%c%02d", exponent < 0 ? '-' : '+', exponent < 0 ? -exponent : exponent);
  const std::string scientific = sign + digits.substr(0, 1) + (n > 1 ? "." + digits.substr(1) : "") + exp_text;
  const std::string &text = scientific.size() < fixed.size() ? scientific : fixed;
  if (static_cast<size_t>(last - first) < text.size()) return {last, errc::value_too_large};
  memcpy(first, text.data(), text.size());
  return {first + text.size(), errc{}};
}

}  // namespace std

#endif
