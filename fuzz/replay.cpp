// Replays inputs through a fuzz target without libFuzzer: each argument is a
// file, or a directory whose files are replayed in name order. Linked with any
// of the targets, built with any compiler, with or without sanitizers, to
// re-check a corpus or a crasher; the tests replay the kept inputs with it.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace fs = std::filesystem;

static std::string program = "replay";

static bool replay(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    fprintf(stderr, "%s: can't open %s\n", program.c_str(), path.c_str());
    return false;
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  fprintf(stderr, "%s: %s (%zu bytes)\n", program.c_str(), path.c_str(), bytes.size());
  LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
  return true;
}

int main(int argc, char **argv) {
  if (argc > 0) program = fs::path(argv[0]).filename().string();
  if (argc < 2) {
    fprintf(stderr, "usage: %s <file or directory>...\n", program.c_str());
    return 2;
  }
  std::vector<fs::path> inputs;
  for (int i = 1; i < argc; ++i) {
    fs::path arg = argv[i];
    if (fs::is_directory(arg)) {
      std::vector<fs::path> files;
      for (const auto &e : fs::directory_iterator(arg))
        if (e.is_regular_file()) files.push_back(e.path());
      std::sort(files.begin(), files.end());
      inputs.insert(inputs.end(), files.begin(), files.end());
    } else {
      inputs.push_back(arg);
    }
  }
  LLVMFuzzerInitialize(&argc, &argv);
  int failed = 0;
  for (const fs::path &p : inputs) failed += replay(p) ? 0 : 1;
  fprintf(stderr, "%s: %zu inputs replayed\n", program.c_str(), inputs.size() - failed);
  return failed ? 1 : 0;
}
