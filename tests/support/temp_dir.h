// A fresh folder under the system's temporary folder, removed with everything
// in it at the end: the working place of every test that writes files.
#ifndef KOVRAST_TEST_TEMP_DIR_H
#define KOVRAST_TEST_TEMP_DIR_H

#include <stdlib.h>

#include <filesystem>
#include <system_error>

namespace test {

struct temp_dir {
  std::filesystem::path path;
  temp_dir() {
    char tmpl[] = "/tmp/kovrast-test-XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~temp_dir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  temp_dir(const temp_dir &) = delete;
  temp_dir &operator=(const temp_dir &) = delete;
};

}  // namespace test

#endif
