#include "pcx_file.h"

#define ALLEGRO_NO_MAGIC_MAIN
#include <allegro.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "input_file.h"

bool start_graphics(std::string *error) {
  static int started = -1;
  if (started < 0) started = install_allegro(SYSTEM_NONE, &errno, atexit) == 0 ? 1 : 0;
  if (!started) *error = std::string("can't start the graphics library: ") + allegro_error;
  return started == 1;
}

namespace {

constexpr size_t header_bytes = 128;
constexpr size_t palette_bytes = 1 + 3 * 256;  // the marker 12, then the colours
constexpr uint8_t palette_marker = 12;

int le16(const uint8_t *p) { return p[0] | (p[1] << 8); }

// Checks the layout that pcx_file.h describes; the image's size in *width, *height.
bool check_layout(const uint8_t *data, size_t size, const std::string &name, int64_t max_pixels, int32_t *width,
                  int32_t *height, std::string *error) {
  const uint8_t *h = data;
  if (size < header_bytes || h[0] != 10 || h[2] != 1) {
    *error = name + ": not a PCX image";
    return false;
  }
  if (h[3] != 8 || h[65] != 1) {
    *error = name + ": not an 8-bit indexed PCX image (" + std::to_string(h[3]) + " bits, " + std::to_string(h[65]) +
             " planes)";
    return false;
  }
  const int32_t w = le16(h + 8) - le16(h + 4) + 1, hh = le16(h + 10) - le16(h + 6) + 1;
  if (w <= 0 || hh <= 0) {
    *error = name + ": a PCX image whose header gives " + std::to_string(w) + " x " + std::to_string(hh) + " pixels";
    return false;
  }
  if (int64_t{w} * hh > max_pixels) {
    *error = name + ": a PCX image of " + std::to_string(w) + " x " + std::to_string(hh) + " pixels, more than the " +
             std::to_string(max_pixels) + " read";
    return false;
  }
  const int32_t line = le16(h + 66);
  if (line < w || line > w + PCX_MAX_LINE_PADDING) {
    *error = name + ": a PCX image of " + std::to_string(w) + " pixels a line that gives " + std::to_string(line) +
             " bytes a line";
    return false;
  }
  if (size < header_bytes + palette_bytes || data[size - palette_bytes] != palette_marker) {
    *error = name + ": the PCX image has no 256-colour palette at its end";
    return false;
  }
  // The run-length data must fill every line before the palette: a reader
  // that runs out of data takes the palette and whatever follows as pixels.
  const size_t end = size - palette_bytes;
  size_t at = header_bytes;
  for (int32_t y = 0; y < hh; ++y) {
    for (int32_t x = 0; x < line;) {
      if (at >= end || ((data[at] & 0xC0) == 0xC0 && at + 1 >= end)) {
        *error = name + ": the PCX image's data ends in line " + std::to_string(y + 1) + " of " + std::to_string(hh) +
                 ", before its palette";
        return false;
      }
      if ((data[at] & 0xC0) == 0xC0) {
        x += data[at] & 0x3F;
        at += 2;
      } else {
        ++x;
        ++at;
      }
    }
  }
  // The reader takes the palette after the first marker byte past the data.
  if (std::find(data + at, data + end, palette_marker) != data + end) {
    *error = name + ": the PCX image has bytes between its data and its palette";
    return false;
  }
  *width = w;
  *height = hh;
  return true;
}

// The bytes of one file as the graphics library's packfile, read only.
struct memory_file {
  const uint8_t *data;
  size_t size, at;
};

int mem_fclose(void *) { return 0; }
int mem_getc(void *p) {
  auto *m = static_cast<memory_file *>(p);
  return m->at < m->size ? m->data[m->at++] : EOF;
}
int mem_ungetc(int c, void *p) {
  auto *m = static_cast<memory_file *>(p);
  if (m->at == 0) return EOF;
  --m->at;
  return c;
}
long mem_fread(void *out, long n, void *p) {
  auto *m = static_cast<memory_file *>(p);
  const size_t count = std::min(static_cast<size_t>(std::max(n, 0L)), m->size - m->at);
  std::memcpy(out, m->data + m->at, count);
  m->at += count;
  return static_cast<long>(count);
}
int mem_putc(int, void *) { return EOF; }
long mem_fwrite(const void *, long, void *) { return 0; }
int mem_fseek(void *p, int offset) {
  auto *m = static_cast<memory_file *>(p);
  if (offset < 0 || static_cast<size_t>(offset) > m->size - m->at) return -1;
  m->at += static_cast<size_t>(offset);
  return 0;
}
int mem_feof(void *p) {
  auto *m = static_cast<memory_file *>(p);
  return m->at >= m->size;
}
int mem_ferror(void *) { return 0; }

const PACKFILE_VTABLE memory_vtable = {mem_fclose, mem_getc,  mem_ungetc, mem_fread, mem_putc,
                                       mem_fwrite, mem_fseek, mem_feof,   mem_ferror};

}  // namespace

bool read_pcx_memory(const uint8_t *data, size_t size, const std::string &name, indexed_image *image,
                     palette8 *palette6, std::string *error, int64_t max_pixels) {
  int32_t width = 0, height = 0;
  if (!check_layout(data, size, name, max_pixels, &width, &height, error)) return false;
  if (!start_graphics(error)) return false;

  PALETTE pal = {};
  memory_file source{data, size, 0};
  {
    // The graphics library keeps global state (the colour conversion, its
    // errno): one image at a time. Its reader fails when the errno given to
    // it at its start is set while it reads; that is the errno of the thread
    // that started it, so for the read it is this thread's own.
    static std::mutex library;
    std::lock_guard<std::mutex> lock(library);
    int *const started_with = allegro_errno;
    allegro_errno = &errno;
    errno = 0;
    // Keep the file's own depth: the image stays indexes.
    set_color_conversion(COLORCONV_NONE);
    PACKFILE *file = pack_fopen_vtable(&memory_vtable, &source);
    BITMAP *bmp = file ? load_pcx_pf(file, pal) : nullptr;
    if (file) pack_fclose(file);
    allegro_errno = started_with;
    std::unique_ptr<BITMAP, void (*)(BITMAP *)> owned(bmp, destroy_bitmap);
    if (!bmp || bitmap_color_depth(bmp) != 8 || bmp->w != width || bmp->h != height) {
      *error = name + ": the graphics library can't read the PCX image";
      return false;
    }
    *image = indexed_image(width, height);
    for (int y = 0; y < height; ++y)
      std::copy_n(bmp->line[y], width, &image->pixels[static_cast<size_t>(y) * image->width]);
  }
  for (int i = 0; i < 256; ++i)
    (*palette6)[i] = {static_cast<uint8_t>(pal[i].r), static_cast<uint8_t>(pal[i].g), static_cast<uint8_t>(pal[i].b)};
  return true;
}

bool read_pcx(const std::string &path, indexed_image *image, palette8 *palette6, std::string *error,
              int64_t max_pixels) {
  std::vector<uint8_t> bytes;
  std::string reason;
  switch (read_input_file(path, PCX_READ_MAX_FILE_BYTES, &bytes, &reason)) {
    case input_status::ok: break;
    case input_status::not_opened: *error = path + ": can't open the image: " + reason; return false;
    case input_status::refused: *error = path + ": not a PCX image: " + reason; return false;
    case input_status::failed: *error = path + ": can't read the image: " + reason; return false;
  }
  return read_pcx_memory(bytes.data(), bytes.size(), path, image, palette6, error, max_pixels);
}
