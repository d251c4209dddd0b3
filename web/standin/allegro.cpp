// The Allegro 4 memory-bitmap calls of the WebAssembly build (allegro.h says
// why they stand in for the library there).
#include "allegro.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

char allegro_error[256] = "";

namespace {
int colour_depth = 8;

// Allocates the bitmap record with room for `height` row pointers.
BITMAP *new_record(int width, int height) {
  BITMAP *bitmap = static_cast<BITMAP *>(std::calloc(1, sizeof(BITMAP)));
  if (!bitmap) return nullptr;
  bitmap->line = static_cast<unsigned char **>(std::calloc(height > 0 ? static_cast<size_t>(height) : 1,
                                                           sizeof(unsigned char *)));
  if (!bitmap->line) {
    std::free(bitmap);
    return nullptr;
  }
  bitmap->w = bitmap->cr = width;
  bitmap->h = bitmap->cb = height;
  return bitmap;
}
}  // namespace

extern "C" {

int install_allegro(int, int *, int (*)(void (*)(void))) { return 0; }
void set_color_depth(int depth) { colour_depth = depth; }
int get_color_depth(void) { return colour_depth; }

BITMAP *create_bitmap(int width, int height) {
  if (width < 0 || height < 0) return nullptr;
  const uint64_t bytes = uint64_t(width) * uint64_t(height);
  if (bytes > SIZE_MAX) return nullptr;
  BITMAP *bitmap = new_record(width, height);
  if (!bitmap) return nullptr;
  bitmap->dat = static_cast<unsigned char *>(std::malloc(bytes > 0 ? static_cast<size_t>(bytes) : 1));
  if (!bitmap->dat) {
    destroy_bitmap(bitmap);
    return nullptr;
  }
  for (int y = 0; y < height; ++y) bitmap->line[y] = bitmap->dat + size_t(y) * size_t(width);
  return bitmap;
}

BITMAP *create_sub_bitmap(BITMAP *parent, int x, int y, int width, int height) {
  if (!parent || width < 0 || height < 0) return nullptr;
  // Clipped to the parent, as Allegro does.
  if (x < 0) x = 0;
  if (y < 0) y = 0;
  if (x + width > parent->w) width = parent->w - x;
  if (y + height > parent->h) height = parent->h - y;
  if (width < 0) width = 0;
  if (height < 0) height = 0;
  BITMAP *bitmap = new_record(width, height);
  if (!bitmap) return nullptr;
  for (int row = 0; row < height; ++row) bitmap->line[row] = parent->line[y + row] + x;
  return bitmap;
}

void destroy_bitmap(BITMAP *bitmap) {
  if (!bitmap) return;
  std::free(bitmap->dat);
  std::free(bitmap->line);
  std::free(bitmap);
}

void clear_bitmap(BITMAP *bitmap) {
  for (int y = 0; y < bitmap->h; ++y) std::memset(bitmap->line[y], 0, static_cast<size_t>(bitmap->w));
}

void blit(const BITMAP *source, BITMAP *dest, int sx, int sy, int dx, int dy, int width, int height) {
  // Clipped to the source, then to the destination, as Allegro does.
  if (sx < 0) width += sx, dx -= sx, sx = 0;
  if (sy < 0) height += sy, dy -= sy, sy = 0;
  if (sx + width > source->w) width = source->w - sx;
  if (sy + height > source->h) height = source->h - sy;
  if (dx < 0) width += dx, sx -= dx, dx = 0;
  if (dy < 0) height += dy, sy -= dy, dy = 0;
  if (dx + width > dest->w) width = dest->w - dx;
  if (dy + height > dest->h) height = dest->h - dy;
  if (width <= 0 || height <= 0) return;
  // Rows may overlap when both are of one bitmap: memmove, in an order that reads each row before it is written.
  if (dy > sy) {
    for (int y = height - 1; y >= 0; --y)
      std::memmove(dest->line[dy + y] + dx, source->line[sy + y] + sx, static_cast<size_t>(width));
  } else {
    for (int y = 0; y < height; ++y)
      std::memmove(dest->line[dy + y] + dx, source->line[sy + y] + sx, static_cast<size_t>(width));
  }
}

}  // extern "C"
