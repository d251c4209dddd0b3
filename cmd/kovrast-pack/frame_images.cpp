#include "frame_images.h"

#define ALLEGRO_NO_MAGIC_MAIN
#include <allegro.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "palette_file.h"
#include "pcx_file.h"
#include "png_read.h"

namespace {

// PCX header (128 bytes, little-endian): 0 manufacturer (10), 2 encoding (1,
// run lengths), 3 bits per pixel, 4 xmin, 6 ymin, 8 xmax, 10 ymax (16 bits
// each), 65 colour planes, 66 bytes per line (16 bits). An 8-bit image of one
// plane ends with the byte 12 and its 256-colour palette.
constexpr int pcx_header_bytes = 128;
constexpr int pcx_palette_bytes = 1 + 3 * 256;

// PNG images up to this many pixels are read whole, whatever their direction
// box, so that one of another size is told by its size.
constexpr int64_t png_size_floor = int64_t{1} << 22;

int le16(const unsigned char *p) { return p[0] | (p[1] << 8); }

// What the graphics library's reader is given only once it is known to be an
// 8-bit PCX image of the expected size, whose lines and palette are where the
// format puts them: its reader trusts the header's sizes.
bool check_pcx(const std::string &path, int32_t width, int32_t height, std::string *error) {
  std::unique_ptr<FILE, int (*)(FILE *)> in(fopen(path.c_str(), "rb"), fclose);
  struct stat st;
  if (!in || fstat(fileno(in.get()), &st) != 0) {
    *error = path + ": can't open the image: " + strerror(errno);
    return false;
  }
  unsigned char h[pcx_header_bytes];
  if (!S_ISREG(st.st_mode) || fread(h, 1, sizeof h, in.get()) != sizeof h || h[0] != 10 || h[2] != 1) {
    *error = path + ": not a PCX image";
    return false;
  }
  if (h[3] != 8 || h[65] != 1) {
    *error = path + ": not an 8-bit indexed PCX image (" + std::to_string(h[3]) + " bits, " + std::to_string(h[65]) +
             " planes)";
    return false;
  }
  const int32_t w = le16(h + 8) - le16(h + 4) + 1, hh = le16(h + 10) - le16(h + 6) + 1;
  if (w != width || hh != height) {
    *error = path + ": the image is " + std::to_string(w) + " x " + std::to_string(hh) +
             " pixels, its direction box " + std::to_string(width) + " x " + std::to_string(height);
    return false;
  }
  const int32_t line = le16(h + 66);
  if (line < w || line > w + PCX_MAX_LINE_PADDING) {
    *error = path + ": a PCX image of " + std::to_string(w) + " pixels a line that gives " + std::to_string(line) +
             " bytes a line";
    return false;
  }
  unsigned char marker = 0;
  if (st.st_size < pcx_header_bytes + pcx_palette_bytes || fseek(in.get(), -pcx_palette_bytes, SEEK_END) != 0 ||
      fread(&marker, 1, 1, in.get()) != 1 || marker != 12) {
    *error = path + ": the PCX image has no 256-colour palette at its end";
    return false;
  }
  return true;
}

// Colours to palette indexes, as frame_images.h says.
class matcher {
 public:
  explicit matcher(const palette8 &palette) : palette_(palette), six_(palette_as_pcx(palette)) {
    for (int i = 255; i >= 0; --i) exact_[key(palette[i])] = static_cast<uint8_t>(i);
  }

  uint8_t index(rgb8 colour, int64_t *nearest) {
    auto found = exact_.find(key(colour));
    if (found != exact_.end()) return found->second;
    auto cached = nearest_.find(key(colour));
    ++*nearest;
    if (cached != nearest_.end()) return cached->second;
    uint8_t best = 1;
    int32_t best_d = -1;
    for (int i = 1; i < 256; ++i) {
      const int32_t dr = colour.r - palette_[i].r, dg = colour.g - palette_[i].g, db = colour.b - palette_[i].b;
      const int32_t d = dr * dr + dg * dg + db * db;
      if (best_d < 0 || d < best_d) best_d = d, best = static_cast<uint8_t>(i);
    }
    nearest_[key(colour)] = best;
    return best;
  }

  // A PCX colour of 6-bit components: the lowest index of the same 6-bit
  // colour, else the nearest to its 8-bit widening.
  uint8_t index6(rgb8 colour6, int64_t *nearest) {
    for (int i = 0; i < 256; ++i)
      if (six_[i] == colour6) return static_cast<uint8_t>(i);
    auto widen = [](uint8_t c) { return static_cast<uint8_t>((c * 255 + 31) / 63); };
    return index({widen(colour6.r), widen(colour6.g), widen(colour6.b)}, nearest);
  }

 private:
  static uint32_t key(rgb8 c) { return uint32_t{c.r} << 16 | uint32_t{c.g} << 8 | c.b; }
  palette8 palette_, six_;
  std::unordered_map<uint32_t, uint8_t> exact_, nearest_;
};

bool read_pcx_picture(const std::string &path, int32_t width, int32_t height, const palette8 &palette,
                      frame_picture *picture, std::string *error) {
  if (!check_pcx(path, width, height, error)) return false;
  indexed_image image;
  palette8 palette6;
  bool read;
  {
    // The graphics library keeps global state (the colour conversion, its
    // start): one image at a time. Its reader fails when the errno given to
    // it at its start is set while it reads; that is the errno of the thread
    // that started it, so for the read it is this thread's own.
    static std::mutex library;
    std::lock_guard<std::mutex> lock(library);
    int *const started_with = allegro_errno;
    allegro_errno = &errno;
    read = read_pcx(path, &image, &palette6, error);
    allegro_errno = started_with;
  }
  if (!read) {
    *error = path + ": the graphics library can't read the PCX image";
    return false;
  }
  if (image.width != width || image.height != height) {
    *error = path + ": the image is " + std::to_string(image.width) + " x " + std::to_string(image.height) +
             " pixels, its direction box " + std::to_string(width) + " x " + std::to_string(height);
    return false;
  }
  picture->image = std::move(image);
  if (palette6 == palette_as_pcx(palette)) return true;
  // Another palette: each index by its colour, pixels counted as they are mapped.
  matcher m(palette);
  uint8_t to[256];
  int64_t nearest[256] = {};
  for (int i = 0; i < 256; ++i) to[i] = m.index6(palette6[i], &nearest[i]);
  for (uint8_t &p : picture->image.pixels) {
    picture->nearest_pixels += nearest[p];
    p = to[p];
  }
  return true;
}

bool read_png_picture(const std::string &path, int32_t width, int32_t height, const palette8 &palette,
                      frame_picture *picture, std::string *error) {
  // An image much larger than its direction box is refused before its rows
  // are allocated.
  png_picture png;
  if (!read_png_file(path, &png, error, std::max(int64_t{width} * height, png_size_floor))) return false;
  if (png.width != width || png.height != height) {
    *error = path + ": the image is " + std::to_string(png.width) + " x " + std::to_string(png.height) +
             " pixels, its direction box " + std::to_string(width) + " x " + std::to_string(height);
    return false;
  }
  if (png.indexed) {
    bool same = true;
    for (size_t i = 0; i < png.palette.size() && same; ++i)
      same = png.palette[i] == palette[i] && (i == 0 || png.palette_alpha[i] != 0);
    picture->image = std::move(png.indexes);
    if (same) return true;
    matcher m(palette);
    uint8_t to[256] = {};
    int64_t nearest[256] = {};
    for (size_t i = 0; i < png.palette.size(); ++i)
      to[i] = png.palette_alpha[i] == 0 ? 0 : m.index(png.palette[i], &nearest[i]);
    for (uint8_t &p : picture->image.pixels) {
      picture->nearest_pixels += nearest[p];
      p = to[p];
    }
    return true;
  }
  matcher m(palette);
  picture->image = indexed_image(width, height);
  const uint8_t *px = png.rgba.pixels.data();
  for (uint8_t &p : picture->image.pixels) {
    p = px[3] == 0 ? 0 : m.index({px[0], px[1], px[2]}, &picture->nearest_pixels);
    px += 4;
  }
  return true;
}

bool exists(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

}  // namespace

std::string frame_image_name(int d, int f, const char *extension) {
  char name[64];
  std::snprintf(name, sizeof name, "d%02i-f%03i.%s", d, f, extension);
  return name;
}

bool read_frame_picture(const std::string &path, image_kind kind, int32_t width, int32_t height,
                        const palette8 &palette, frame_picture *picture, std::string *error) {
  *picture = frame_picture();
  picture->path = path;
  return kind == image_kind::png ? read_png_picture(path, width, height, palette, picture, error)
                                 : read_pcx_picture(path, width, height, palette, picture, error);
}

bool load_frame_picture(const std::string &folder, int d, int f, int32_t width, int32_t height,
                        const palette8 &palette, image_kind kind, frame_picture *picture, std::string *error) {
  const std::string pcx = folder + "/" + frame_image_name(d, f, "pcx");
  const std::string png = folder + "/" + frame_image_name(d, f, "png");
  const bool has_pcx = exists(pcx), has_png = exists(png);
  if (!has_pcx && !has_png) {
    *error = pcx + ": missing frame image (nor is there " + frame_image_name(d, f, "png") + ")";
    return false;
  }
  if (has_pcx != has_png || kind != image_kind::any) {
    const bool use_png = has_png && (!has_pcx || kind == image_kind::png);
    return read_frame_picture(use_png ? png : pcx, use_png ? image_kind::png : image_kind::pcx, width, height,
                              palette, picture, error);
  }
  frame_picture other;
  if (!read_frame_picture(pcx, image_kind::pcx, width, height, palette, picture, error) ||
      !read_frame_picture(png, image_kind::png, width, height, palette, &other, error))
    return false;
  if (picture->image.pixels != other.image.pixels) {
    *error = png + ": differs from " + frame_image_name(d, f, "pcx") +
             "; --images pcx or --images png picks which kind to read";
    return false;
  }
  return true;
}
