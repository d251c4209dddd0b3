/*
 * Writes a JSON value as text, on one line except in the containers whose paths the caller lists.
 * The printer walks the value recursively and appends to one string, while the path and the indent
 * go down as arguments. Keys and strings pass through put_string, which yields valid UTF-8
 * whatever bytes it gets; put_name keeps the exact bytes of a name that would lose some that way.
 */
#include "json_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

// The length of the UTF-8 sequence that starts at `at`, 0 when it is not one
// (overlong forms, surrogates and values past U+10FFFF are not).
size_t utf8_sequence(const std::string &s, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char b = byte(at);
  size_t n;
  uint32_t value;
  if (b < 0x80) return 1;
  // The lead byte gives the length and the top bits. C0 and C1 could only start overlong forms,
  // and F5 and up only values past U+10FFFF.
  if (b >= 0xC2 && b <= 0xDF) n = 2, value = b & 0x1F;
  else if (b >= 0xE0 && b <= 0xEF) n = 3, value = b & 0x0F;
  else if (b >= 0xF0 && b <= 0xF4) n = 4, value = b & 0x07;
  else return 0;
  if (at + n > s.size()) return 0;
  for (size_t i = 1; i < n; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    // Each further byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
    value = value << 6 | (byte(at + i) & 0x3F);
  }
  // Indexed by length, the smallest value that needs so many bytes: E0 80 80 decodes to 0, below
  // 0x800, and is refused.
  const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < least[n] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  return n;
}

// A number's shortest text (whole numbers as they are), appended to `out`.
template <class Number>
void put_number(std::string *out, Number value) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  // to_chars writes no ending null, so the end comes from result.ptr.
  out->append(text, result.ptr);
}

void put_float(std::string *out, double value) {
  // JSON has no text for NaN or the infinities.
  if (std::isfinite(value)) put_number(out, value);
  else *out += "null";
}

void put_string(std::string *out, const std::string &text) {
  *out += '"';
  for (size_t at = 0; at < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    const size_t n = utf8_sequence(text, at);
    if (n == 0) {
      *out += "\\ufffd";
      // Goes on by one byte only, so that a valid character right after a bad byte is kept. A
      // string ending in the cut sequence E2 82 gives two replacements.
      ++at;
      continue;
    }
    if (n > 1) {
      out->append(text, at, n);
      at += n;
      continue;
    }
    ++at;
    switch (c) {
      case '"': *out += "\\\""; break;
      case '\\': *out += "\\\\"; break;
      case '\n': *out += "\\n"; break;
      case '\r': *out += "\\r"; break;
      case '\t': *out += "\\t"; break;
      default:
        if (c < 0x20 || c == '<' || c == '>' || c == '&' || c == 0x7F) {
          char escaped[8];
          snprintf(escaped, sizeof escaped, "\\u%04x", c);
          *out += escaped;
        } else {
          *out += static_cast<char>(c);
        }
    }
  }
  *out += '"';
}

// Holds a reference to the break list, which must outlive it; `out` grows until the caller takes
// it.
class printer {
 public:
  explicit printer(const json_breaks &broken) : broken_(broken) {}

  void print(const json &value, const std::string &path, const std::string &indent) {
    switch (value.type()) {
      case json::value_t::object:
      case json::value_t::array: container(value, path, indent); break;
      case json::value_t::string: put_string(&out, value.get_ref<const std::string &>()); break;
      case json::value_t::number_float: put_float(&out, value.get<double>()); break;
      case json::value_t::number_integer: put_number(&out, value.get<int64_t>()); break;
      // Unsigned numbers have their own case because those above INT64_MAX don't fit int64_t.
      case json::value_t::number_unsigned: put_number(&out, value.get<uint64_t>()); break;
      case json::value_t::boolean: out += value.get<bool>() ? "true" : "false"; break;
      case json::value_t::null: out += "null"; break;
      default: out += value.dump();
    }
  }

  std::string out;

 private:
  void container(const json &value, const std::string &path, const std::string &indent) {
    const bool object = value.is_object();
    const bool broken = std::find(broken_.begin(), broken_.end(), path) != broken_.end();
    // An unbroken container hands on its own indent, so a broken one inside it is indented from
    // the nearest broken container around it.
    const std::string inner = broken ? indent + "  " : indent;
    out += object ? '{' : '[';
    bool first = true;
    for (auto it = value.begin(); it != value.end(); ++it) {
      if (!first) out += ',';
      if (broken) out.append(1, '\n').append(inner);
      else if (!first) out += ' ';
      first = false;
      if (object) {
        put_string(&out, it.key());
        out += ": ";
      }
      if (it->is_structured()) {  // only a container can be broken: only its path is made
        // The elements of an array share one path and so break alike. In {"files": [{"frames":
        // []}]} the paths are "files", "files/[]" and "files/[]/frames"; the outermost value has
        // the empty path.
        const std::string member = object ? (path.empty() ? it.key() : path + "/" + it.key()) : path + "/[]";
        print(*it, member, inner);
      } else {
        print(*it, path, inner);
      }
    }
    // Also done when the container is empty, so a broken empty array takes two lines.
    if (broken) out.append(1, '\n').append(indent);
    out += object ? '}' : ']';
  }

  const json_breaks &broken_;
};

}  // namespace

std::string json_text(const json &value, const json_breaks &broken) {
  printer p(broken);
  p.print(value, "", "");
  // A member is not moved by a plain return, so without std::move the whole text would be copied.
  return std::move(p.out);
}

std::string json_string(const std::string &text) {
  std::string out;
  put_string(&out, text);
  return out;
}

bool is_utf8(const std::string &text) {
  for (size_t at = 0, n; at < text.size(); at += n)
    if ((n = utf8_sequence(text, at)) == 0) return false;
  return true;
}

std::string base64(const std::string &bytes) {
  static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const auto byte = [&](size_t i) {
    return i < bytes.size() ? uint32_t{static_cast<unsigned char>(bytes[i])} : uint32_t{0};
  };
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    // Three bytes make 24 bits, read as four digits of six; bytes past the end count as 0 and '='
    // stands for the digits they alone would fill. "Ma" gives "TWE=".
    const uint32_t n = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
    out += digits[n >> 18 & 63];
    out += digits[n >> 12 & 63];
    out += i + 1 < bytes.size() ? digits[n >> 6 & 63] : '=';
    out += i + 2 < bytes.size() ? digits[n & 63] : '=';
  }
  return out;
}

void put_name(json *object, const std::string &key, const std::string &name) {
  (*object)[key] = name;
  // The text under `key` has replacement characters for its bad bytes, so the name itself can be
  // had only from the "_bytes" entry, present just in that case.
  if (!is_utf8(name)) (*object)[key + "_bytes"] = base64(name);
}
