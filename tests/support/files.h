// Files as the tests make and read them: whole files of bytes or text, the
// names in a folder, and the working folder changed for a while.
#ifndef KOVRAST_TESTS_FILES_H
#define KOVRAST_TESTS_FILES_H

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace test {

// Writes `path` whole, making its folders first; `executable` sets mode 0755
// (a script that a test runs).
void write_file(const std::filesystem::path &path, const std::vector<uint8_t> &bytes);
void write_text(const std::filesystem::path &path, const std::string &text, bool executable = false);

// The whole file; empty when it cannot be read.
std::vector<uint8_t> read_file(const std::filesystem::path &path);
std::string read_text(const std::filesystem::path &path);

// The names of the files in `folder` (not its folders), sorted; only those
// ending in `extension` (".pcx") when one is given.
std::vector<std::string> file_names(const std::filesystem::path &folder, const std::string &extension = "");

// The bytes in base64 (RFC 4648, padded): how the tests hand pixels to a
// browser or Node script in JSON.
std::string base64(const std::vector<uint8_t> &bytes);

// Makes `dir` the working directory for the life of the object.
struct in_directory {
  std::filesystem::path saved;
  explicit in_directory(const std::filesystem::path &dir);
  ~in_directory();
  in_directory(const in_directory &) = delete;
  in_directory &operator=(const in_directory &) = delete;
};

}  // namespace test

#endif
