// bench_gen OUTDIR [BATCH_COUNT]: writes the benchmark's inputs with the
// project's DCC writer.
//
//   OUTDIR/<scene>.dcc     every scene of bench_scene_names()
//   OUTDIR/<scene>.info    what the scene holds, one "key value" a line:
//                          directions, frames (per direction), images,
//                          pixels (output pixels, the direction box of every
//                          image), kept_bytes (the same, the kept copies),
//                          file_bytes, max_entries and max_stream_bits (the
//                          largest per direction), box (of direction 0)
//   OUTDIR/act1.dat        the palette file
//   OUTDIR/batch/batch-NNN.dcc   BATCH_COUNT small files (default 300)
//
// It prints one line per scene and fails when the writer refuses one.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_scenes.h"

namespace {

bool write_file(const std::string &path, const std::vector<uint8_t> &bytes) {
  FILE *out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  // The fclose stands first so that it also runs after a short write. Its result counts too,
  // because buffered bytes may reach the disk only at this point.
  return std::fclose(out) == 0 && ok;
}

// Both failures are reported here with the scene's name, so main only has to return 1.
bool encode(const std::string &name, std::vector<uint8_t> *bytes, std::vector<dcc_enc_direction_stats> *stats) {
  dcc_enc_file file;
  if (!bench_make_scene(name, &file)) {
    std::fprintf(stderr, "bench_gen: unknown scene %s\n", name.c_str());
    return false;
  }
  std::string error;
  if (!dcc_encode_with_stats(file, bytes, stats, &error)) {
    std::fprintf(stderr, "bench_gen: %s: %s", name.c_str(), error.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: bench_gen OUTDIR [BATCH_COUNT]\n");
    return 2;
  }
  const std::string dir = argv[1];
  // Without the argument 300 files are made; a count of 0, or text that atoi reads as 0, makes
  // none.
  const int batch = argc == 3 ? std::atoi(argv[2]) : 300;
  // The results are ignored because the folders may exist already. If one can't be made, the first
  // write into it fails and ends the run.
  mkdir(dir.c_str(), 0777);
  mkdir((dir + "/batch").c_str(), 0777);
  if (!write_file(dir + "/act1.dat", bench_palette_bytes())) {
    std::fprintf(stderr, "bench_gen: can't write %s/act1.dat\n", dir.c_str());
    return 1;
  }

  for (const std::string &name : bench_scene_names()) {
    std::vector<uint8_t> bytes;
    std::vector<dcc_enc_direction_stats> stats;
    if (!encode(name, &bytes, &stats)) return 1;
    int64_t pixels = 0;
    // The minimum starts far above the expected counts, so the first direction replaces it;
    // without directions it stays at 1 << 30.
    int max_entries = 0, min_entries = 1 << 30;
    uint32_t max_bits = 0, max_code_bits = 0;
    // The frame count per direction is taken back from the encoded header, bytes 3 to 6, lowest
    // byte first: 16 0 0 0 gives 16, and 0 1 0 0 gives 256. The size test keeps the reads inside
    // the buffer.
    const int frames = bytes.size() >= 7 ? bytes[3] | bytes[4] << 8 | bytes[5] << 16 | bytes[6] << 24 : 0;
    for (const dcc_enc_direction_stats &s : stats) {
      // Each frame counts with the whole box of its direction, not its own size. For "large", 200
      // x 200 x 200 frames is 8000000 pixels per direction, 64000000 over its 8 directions. The
      // product is widened first.
      pixels += int64_t{s.box.width} * s.box.height * frames;
      max_entries = std::max(max_entries, s.nb_pixel_entries);
      min_entries = std::min(min_entries, s.nb_pixel_entries);
      // This is the longest single stream of any direction, not a sum over the four.
      max_bits = std::max({max_bits, s.equal_cell_bits, s.pixel_mask_bits, s.encoding_type_bits, s.raw_pixel_bits});
      // Increments and pixel codes are added together per direction before the maximum is taken,
      // unlike the streams above.
      max_code_bits = std::max(max_code_bits, s.increment_bits + s.pixel_code_bits);
    }
    if (!write_file(dir + "/" + name + ".dcc", bytes)) {
      std::fprintf(stderr, "bench_gen: can't write %s/%s.dcc\n", dir.c_str(), name.c_str());
      return 1;
    }
    FILE *info = std::fopen((dir + "/" + name + ".info").c_str(), "w");
    if (!info) return 1;
    // The arguments must keep the order of the keys in the format. The same pixel total fills both
    // the pixels and the kept_bytes lines.
    std::fprintf(info,
                 "directions %zu\nframes %d\nimages %lld\npixels %lld\nkept_bytes %lld\nfile_bytes %zu\n"
                 "min_entries %d\nmax_entries %d\nmax_stream_bits %u\nmax_code_bits %u\nbox %dx%d\n",
                 stats.size(), frames, static_cast<long long>(stats.size()) * frames,
                 static_cast<long long>(pixels), static_cast<long long>(pixels), bytes.size(), min_entries, max_entries, max_bits,
                 max_code_bits, stats.empty() ? 0 : stats[0].box.width, stats.empty() ? 0 : stats[0].box.height);
    std::fclose(info);
    std::printf("%-13s %2zu dirs x %3d frames, box %dx%d, %9lld output pixels, %8zu bytes; per direction "
                "%d to %d entries, sized streams up to %u bits, pixel codes up to %u bits\n",
                name.c_str(), stats.size(), frames, stats.empty() ? 0 : stats[0].box.width,
                stats.empty() ? 0 : stats[0].box.height, static_cast<long long>(pixels), bytes.size(),
                min_entries, max_entries, max_bits, max_code_bits);
  }

  int64_t batch_bytes = 0;
  for (int i = 0; i < batch; ++i) {
    char name[32];
    // Three digits make a name of nine characters, such as batch-007, the only length
    // bench_make_scene takes for batch files. Index 1000 would give ten characters and be refused
    // as an unknown scene, so the count can go up to 1000.
    std::snprintf(name, sizeof name, "batch-%03d", i);
    std::vector<uint8_t> bytes;
    std::vector<dcc_enc_direction_stats> stats;
    if (!encode(name, &bytes, &stats)) return 1;
    if (!write_file(dir + "/batch/" + name + ".dcc", bytes)) return 1;
    batch_bytes += static_cast<int64_t>(bytes.size());
  }
  std::printf("batch         %d files, %lld bytes\n", batch, static_cast<long long>(batch_bytes));
  return 0;
}
