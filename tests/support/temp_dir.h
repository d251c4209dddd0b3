// A fresh folder under the system's temporary folder ($TMPDIR, else /tmp),
// removed with everything in it at the end: the working place of every test
// that writes files.
#ifndef KOVRAST_TEST_TEMP_DIR_H
#define KOVRAST_TEST_TEMP_DIR_H

#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace test {

struct temp_dir {
  std::filesystem::path path;
  temp_dir() {
    std::string name = (std::filesystem::temp_directory_path() / "kovrast-test-XXXXXX").string();
    if (!mkdtemp(name.data())) {
      perror(name.c_str());
      abort();
    }
    path = name;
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
