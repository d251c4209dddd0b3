// web_page_native FILE REPEATS: the native library's time to open (load and
// decode) FILE through its front door, kovrast_open_path, under the page's
// memory cap: one line of REPEATS times in milliseconds. bench/web_page.sh
// sets it beside the page's time for the same file.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "kovrast.h"

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: web_page_native FILE REPEATS\n");
    return 2;
  }
  kovrast_set_memory_cap(KOVRAST_WEB_MEMORY_CAP);
  const int repeats = std::atoi(argv[2]);
  for (int i = 0; i < repeats; ++i) {
    const auto start = std::chrono::steady_clock::now();
    kovrast_file *file = kovrast_open_path(argv[1]);
    const auto end = std::chrono::steady_clock::now();
    if (!file || kovrast_failed(file)) {
      std::fprintf(stderr, "web_page_native: %s", file ? kovrast_error(file) : "out of memory\n");
      return 1;
    }
    kovrast_close(file);
    std::printf("%s%.3f", i ? " " : "", std::chrono::duration<double, std::milli>(end - start).count());
  }
  std::printf("\n");
  return 0;
}
