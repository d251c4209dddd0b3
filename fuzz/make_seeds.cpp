// Writes the seed corpus: make_seeds <directory>.
#include <cstdio>
#include <filesystem>

#include "dcc_seeds.h"

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: make_seeds <directory>\n");
    return 2;
  }
  std::filesystem::path dir = argv[1];
  // An existing directory is accepted, so a second run overwrites the seeds of the same names.
  std::filesystem::create_directories(dir);
  for (const dcc_seed &s : dcc_seed_files()) {
    FILE *f = fopen((dir / s.name).c_str(), "wb");
    // The result of fclose counts too, since buffered bytes may be written only then, and fail.
    if (!f || fwrite(s.bytes.data(), 1, s.bytes.size(), f) != s.bytes.size() || fclose(f) != 0) {
      fprintf(stderr, "make_seeds: can't write %s\n", (dir / s.name).c_str());
      return 1;
    }
  }
  return 0;
}
