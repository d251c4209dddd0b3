/*
 * Gives tests their file access: whole files written and read as bytes or text, sorted folder
 * listings, a temporary change of working directory, and base64 text. Text passes through binary
 * streams, so line ends stay unchanged. A file that cannot be opened reads as empty, without an
 * error.
 */
#include "files.h"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

namespace test {

namespace fs = std::filesystem;

void write_file(const fs::path &path, const std::vector<uint8_t> &bytes) {
  // A bare file name has no parent, and create_directories must not be given an empty path.
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void write_text(const fs::path &path, const std::string &text, bool executable) {
  write_file(path, std::vector<uint8_t>(text.begin(), text.end()));
  if (executable) chmod(path.c_str(), 0755);
}

std::vector<uint8_t> read_file(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string read_text(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> file_names(const fs::path &folder, const std::string &extension) {
  std::vector<std::string> names;
  std::error_code ec;
  // With the error code, a folder that cannot be opened gives an empty list instead of an
  // exception.
  for (const auto &entry : fs::directory_iterator(folder, ec)) {
    if (entry.is_directory()) continue;
    const std::string name = entry.path().filename().string();
    if (extension.empty() || entry.path().extension() == extension) names.push_back(name);
  }
  // Directory order is unspecified, so sorting makes results repeatable.
  std::sort(names.begin(), names.end());
  return names;
}

// The working directory belongs to the whole process, so nested objects must end in reverse order.
in_directory::in_directory(const fs::path &dir) : saved(fs::current_path()) { fs::current_path(dir); }
in_directory::~in_directory() { fs::current_path(saved); }

std::string base64(const std::vector<uint8_t> &bytes) {
  static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    // Missing bytes count as 0 and show as padding: the single byte 0x4D gives "TQ==".
    const uint32_t n = uint32_t{bytes[i]} << 16 | (i + 1 < bytes.size() ? uint32_t{bytes[i + 1]} << 8 : 0) |
                       (i + 2 < bytes.size() ? bytes[i + 2] : 0);
    out += digits[n >> 18 & 63];
    out += digits[n >> 12 & 63];
    out += i + 1 < bytes.size() ? digits[n >> 6 & 63] : '=';
    out += i + 2 < bytes.size() ? digits[n & 63] : '=';
  }
  return out;
}

}  // namespace test
