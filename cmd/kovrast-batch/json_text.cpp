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
  if (b >= 0xC2 && b <= 0xDF) n = 2, value = b & 0x1F;
  else if (b >= 0xE0 && b <= 0xEF) n = 3, value = b & 0x0F;
  else if (b >= 0xF0 && b <= 0xF4) n = 4, value = b & 0x07;
  else return 0;
  if (at + n > s.size()) return 0;
  for (size_t i = 1; i < n; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    value = value << 6 | (byte(at + i) & 0x3F);
  }
  const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < least[n] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  return n;
}

std::string number_text(double value) {
  if (!std::isfinite(value)) return "null";
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

class printer {
 public:
  explicit printer(const json_breaks &broken) : broken_(broken) {}

  void print(const json &value, const std::string &path, const std::string &indent) {
    switch (value.type()) {
      case json::value_t::object:
      case json::value_t::array: container(value, path, indent); break;
      case json::value_t::string: out += json_string(value.get_ref<const std::string &>()); break;
      case json::value_t::number_float: out += number_text(value.get<double>()); break;
      default: out += value.dump();  // whole numbers, true, false, null
    }
  }

  std::string out;

 private:
  void container(const json &value, const std::string &path, const std::string &indent) {
    const bool object = value.is_object();
    const bool broken = std::find(broken_.begin(), broken_.end(), path) != broken_.end();
    const std::string inner = broken ? indent + "  " : indent;
    out += object ? '{' : '[';
    bool first = true;
    for (auto it = value.begin(); it != value.end(); ++it) {
      out += first ? "" : ",";
      out += broken ? "\n" + inner : first ? "" : " ";
      first = false;
      if (object) out += json_string(it.key()) + ": ";
      if (it->is_structured()) {  // only a container can be broken: only its path is made
        const std::string member = object ? (path.empty() ? it.key() : path + "/" + it.key()) : path + "/[]";
        print(*it, member, inner);
      } else {
        print(*it, path, inner);
      }
    }
    if (broken) out += "\n" + indent;
    out += object ? '}' : ']';
  }

  const json_breaks &broken_;
};

}  // namespace

std::string json_text(const json &value, const json_breaks &broken) {
  printer p(broken);
  p.print(value, "", "");
  return std::move(p.out);
}

std::string json_string(const std::string &text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (size_t at = 0; at < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    const size_t n = utf8_sequence(text, at);
    if (n == 0) {
      out += "\\ufffd";
      ++at;
      continue;
    }
    if (n > 1) {
      out.append(text, at, n);
      at += n;
      continue;
    }
    ++at;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == '<' || c == '>' || c == '&' || c == 0x7F) {
          char escaped[8];
          snprintf(escaped, sizeof escaped, "\\u%04x", c);
          out += escaped;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}
