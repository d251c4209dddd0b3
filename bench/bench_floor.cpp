// bench_floor SCENE OUTDIR: the floor that image output imposes.
//
// Before the clock starts it builds the scene's frames exactly as the tool
// must write them (the writer's own account of what the decoder draws) in
// memory bitmaps of each direction's box. Then, timed, it does per frame only
// what writing an image requires: read the palette file "act1.dat" of the
// working directory (OUTDIR) anew, as the tool does, and hand the frame to the
// library's save_pcx under the tool's file name. The images it writes are the
// ones the tool must write, byte for byte, so they also serve as the reference
// that the tool's images are compared with.
//
// Prints: "floor_seconds S images N pixels P" (the timed part only).
#define ALLEGRO_NO_MAGIC_MAIN
#include <allegro.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_scenes.h"
#include "dcc_image_files.h"


int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: bench_floor SCENE OUTDIR\n");
    return 2;
  }
  dcc_enc_file file;
  if (!bench_make_scene(argv[1], &file)) {
    std::fprintf(stderr, "bench_floor: unknown scene %s\n", argv[1]);
    return 2;
  }
  if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) {
    std::fprintf(stderr, "bench_floor: can't start the graphics library\n");
    return 1;
  }

  struct image {
    int d, f;
    BITMAP *bmp;
  };
  std::vector<image> images;
  long long pixels = 0;
  {
    const std::vector<std::vector<dcc_enc_image>> frames = dcc_expected_frames(file);
    for (size_t d = 0; d < frames.size(); ++d)
      for (size_t f = 0; f < frames[d].size(); ++f) {
        const dcc_enc_image &src = frames[d][f];
        BITMAP *bmp = create_bitmap(src.width, src.height);
        if (!bmp) {
          std::fprintf(stderr, "bench_floor: can't create a bitmap of %d x %d\n", src.width, src.height);
          return 1;
        }
        for (int32_t y = 0; y < src.height; ++y)
          for (int32_t x = 0; x < src.width; ++x)
            bmp->line[y][x] = src.pixels[static_cast<size_t>(y) * src.width + x];
        images.push_back({static_cast<int>(d), static_cast<int>(f), bmp});
        pixels += static_cast<long long>(src.width) * src.height;
      }
  }
  if (chdir(argv[2]) != 0) {
    std::fprintf(stderr, "bench_floor: can't enter %s\n", argv[2]);
    return 1;
  }

  const auto start = std::chrono::steady_clock::now();
  for (const image &im : images) {
    PALETTE palette;
    if (!dcc_read_palette(palette)) continue;
    char name[16];
    dcc_frame_file_name(im.d, im.f, name);
    save_pcx(name, im.bmp, palette);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  std::printf("floor_seconds %.6f images %zu pixels %lld\n", seconds, images.size(), pixels);
  for (const image &im : images) destroy_bitmap(im.bmp);
  return 0;
}
