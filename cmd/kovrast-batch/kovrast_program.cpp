/*
 * Settles which executable the batch runs: a given name or path, else a neighbour of the running
 * program, else a PATH search. Every candidate passes through not_runnable, whose text doubles as
 * the reason in the error message. The path is made absolute only at the end, so relative ones
 * resolve against the directory the batch was started in.
 */
#include "kovrast_program.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Empty when `path` is a program that can be run, else why not.
std::string not_runnable(const fs::path &path) {
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (!fs::exists(status)) return "no such file";
  // Folders commonly pass access() with X_OK too, so this test has to come first.
  if (!fs::is_regular_file(status)) return "not a file";
  if (access(path.c_str(), X_OK) != 0) return strerror(errno);
  return "";
}
bool runnable(const fs::path &path) { return not_runnable(path).empty(); }

// `name` searched in the folders of PATH, as a shell runs a command.
fs::path in_search_path(const std::string &name) {
  const char *path = getenv("PATH");
  std::string folders = path ? path : "";
  // `<=` keeps an empty last entry, which stands for the working directory: with "/bin:" the
  // second pass starts at 5, the length, and tries ".". An unset PATH tries "." alone.
  for (size_t at = 0; at <= folders.size();) {
    size_t end = folders.find(':', at);
    if (end == std::string::npos) end = folders.size();
    fs::path candidate = fs::path(end > at ? folders.substr(at, end - at) : ".") / name;
    if (runnable(candidate)) return candidate;
    at = end + 1;
  }
  return {};
}

}  // namespace

bool find_kovrast(const std::string &given, std::string *kovrast, std::string *error) {
  fs::path found;
  if (!given.empty()) {
    found = given.find('/') == std::string::npos ? in_search_path(given) : fs::path(given);
    const std::string why = found.empty() ? "not found in PATH" : not_runnable(found);
    if (!why.empty()) {
      *error = "can't run kovrast " + given + ": " + why;
      return false;
    }
  } else {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (!ec && runnable(self.parent_path() / "kovrast")) found = self.parent_path() / "kovrast";
    else found = in_search_path("kovrast");
    if (found.empty()) {
      *error = "kovrast not found beside " + (ec ? std::string("kovrast-batch") : self.string()) +
               " nor in PATH (give --kovrast PATH)";
      return false;
    }
  }
  *kovrast = fs::absolute(found).lexically_normal().string();
  return true;
}
