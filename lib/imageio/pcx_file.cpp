#include "pcx_file.h"

#define ALLEGRO_NO_MAGIC_MAIN
#include <allegro.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>

bool start_graphics(std::string *error) {
  static int started = -1;
  if (started < 0) started = install_allegro(SYSTEM_NONE, &errno, atexit) == 0 ? 1 : 0;
  if (!started) *error = std::string("can't start the graphics library: ") + allegro_error;
  return started == 1;
}

bool read_pcx(const std::string &path, indexed_image *image, palette8 *palette6, std::string *error) {
  if (!start_graphics(error)) return false;
  // Keep the file's own depth: an 8-bit image stays indexes, anything else is refused.
  set_color_conversion(COLORCONV_NONE);
  PALETTE pal = {};  // a file without a 256-colour palette leaves it as it is
  std::unique_ptr<BITMAP, void (*)(BITMAP *)> bmp(load_pcx(path.c_str(), pal), destroy_bitmap);
  if (!bmp) {
    *error = "can't read the PCX image " + path;
    return false;
  }
  if (bitmap_color_depth(bmp.get()) != 8) {
    *error = "the PCX image " + path + " is not 8-bit indexed";
    return false;
  }
  *image = indexed_image(bmp->w, bmp->h);
  for (int y = 0; y < bmp->h; ++y)
    std::copy_n(bmp->line[y], bmp->w, &image->pixels[static_cast<size_t>(y) * image->width]);
  for (int i = 0; i < 256; ++i)
    (*palette6)[i] = {static_cast<uint8_t>(pal[i].r), static_cast<uint8_t>(pal[i].g), static_cast<uint8_t>(pal[i].b)};
  return true;
}
