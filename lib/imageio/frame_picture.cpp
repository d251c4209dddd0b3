// Colour matching: an image's pixels to palette indexes, as frame_picture.h
// says.
#include "frame_picture.h"

#include <algorithm>
#include <unordered_map>

#include "pcx_file.h"
#include "png_read.h"

namespace {

// Images up to this many pixels are read whole, whatever their direction box,
// so that one of another size is told by its size.
constexpr int64_t size_floor_pixels = int64_t{1} << 22;

int64_t read_cap(int32_t width, int32_t height) { return std::max(int64_t{width} * height, size_floor_pixels); }

std::string wrong_size(const std::string &path, int32_t w, int32_t h, int32_t width, int32_t height) {
  return path + ": the image is " + std::to_string(w) + " x " + std::to_string(h) + " pixels, its direction box " +
         std::to_string(width) + " x " + std::to_string(height);
}

// Colours to the palette indexes of drawn pixels, 1 to 255, as frame_picture.h
// says; whether a pixel is the background is the caller's to decide.
class matcher {
 public:
  explicit matcher(const palette8 &palette) : palette_(palette), six_(palette_as_pcx(palette)) {
    for (int i = 255; i >= 1; --i) exact_[key(palette[i])] = static_cast<uint8_t>(i);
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

  // A PCX colour of 6-bit components: the lowest index from 1 of the same
  // 6-bit colour, else the nearest to its 8-bit widening.
  uint8_t index6(rgb8 colour6, int64_t *nearest) {
    for (int i = 1; i < 256; ++i)
      if (six_[i] == colour6) return static_cast<uint8_t>(i);
    auto widen = [](uint8_t c) { return static_cast<uint8_t>((c * 255 + 31) / 63); };
    return index({widen(colour6.r), widen(colour6.g), widen(colour6.b)}, nearest);
  }

  bool background6(rgb8 colour6) const { return colour6 == six_[0]; }
  bool background(rgb8 colour) const { return colour == palette_[0]; }

 private:
  static uint32_t key(rgb8 c) { return uint32_t{c.r} << 16 | uint32_t{c.g} << 8 | c.b; }
  palette8 palette_, six_;
  std::unordered_map<uint32_t, uint8_t> exact_, nearest_;
};

// Maps the image's indexes through `to`, counting what each index costs.
void remap(const uint8_t to[256], const int64_t nearest[256], const bool background[256], frame_picture *picture) {
  for (uint8_t &p : picture->image.pixels) {
    picture->nearest_pixels += nearest[p];
    picture->background_pixels += background[p];
    p = to[p];
  }
}

// The image's indexes against the palette: its own where its palette is the
// palette's 6-bit one, else each index by its colour.
bool pcx_picture(indexed_image image, const palette8 &palette6, const std::string &path, int32_t width, int32_t height,
                 const palette8 &palette, frame_picture *picture, pack_error *error) {
  if (image.width != width || image.height != height) {
    *error = make_pack_error(pack_fault::loader, wrong_size(path, image.width, image.height, width, height));
    return false;
  }
  picture->image = std::move(image);
  if (palette6 == palette_as_pcx(palette)) return true;
  // Another palette: each index by its colour; a PCX image has no transparency.
  matcher m(palette);
  uint8_t to[256];
  int64_t nearest[256] = {};
  bool background[256] = {};
  for (int i = 0; i < 256; ++i) {
    background[i] = m.background6(palette6[i]);
    to[i] = background[i] ? 0 : m.index6(palette6[i], &nearest[i]);
  }
  remap(to, nearest, background, picture);
  return true;
}

bool png_frame_picture(png_picture png, const std::string &path, int32_t width, int32_t height, const palette8 &palette,
                       frame_picture *picture, pack_error *error) {
  if (png.width != width || png.height != height) {
    *error = make_pack_error(pack_fault::loader, wrong_size(path, png.width, png.height, width, height));
    return false;
  }
  matcher m(palette);
  if (png.indexed) {
    bool same = true;
    for (size_t i = 0; i < png.palette.size() && same; ++i)
      same = png.palette[i] == palette[i] && (i == 0 || png.palette_alpha[i] != 0);
    picture->image = std::move(png.indexes);
    if (same) return true;
    uint8_t to[256] = {};
    int64_t nearest[256] = {};
    bool background[256] = {};
    for (size_t i = 0; i < png.palette.size(); ++i) {
      background[i] = png.transparency ? png.palette_alpha[i] == 0 : m.background(png.palette[i]);
      to[i] = png.palette_alpha[i] == 0 || background[i] ? 0 : m.index(png.palette[i], &nearest[i]);
      if (png.transparency) background[i] = false;  // counted only where the colour decides
    }
    remap(to, nearest, background, picture);
    return true;
  }
  picture->image = indexed_image(width, height);
  const uint8_t *px = png.rgba.pixels.data();
  for (uint8_t &p : picture->image.pixels) {
    const rgb8 colour{px[0], px[1], px[2]};
    if (png.transparency ? px[3] == 0 : m.background(colour)) {
      p = 0;
      picture->background_pixels += png.transparency ? 0 : 1;
    } else {
      p = m.index(colour, &picture->nearest_pixels);
    }
    px += 4;
  }
  return true;
}

}  // namespace

bool read_frame_picture(const uint8_t *data, size_t size, const std::string &name, image_kind kind, int32_t width,
                        int32_t height, const palette8 &palette, frame_picture *picture, pack_error *error) {
  *picture = frame_picture();
  picture->path = name;
  if (kind == image_kind::png) {
    png_picture png;
    return read_png_memory(data, size, name, &png, error, read_cap(width, height)) &&
           png_frame_picture(std::move(png), name, width, height, palette, picture, error);
  }
  indexed_image image;
  palette8 palette6;
  return read_pcx_memory(data, size, name, &image, &palette6, error, read_cap(width, height)) &&
         pcx_picture(std::move(image), palette6, name, width, height, palette, picture, error);
}

bool read_frame_picture_file(const std::string &path, image_kind kind, int32_t width, int32_t height,
                             const palette8 &palette, frame_picture *picture, pack_error *error) {
  *picture = frame_picture();
  picture->path = path;
  if (kind == image_kind::png) {
    png_picture png;
    return read_png_file(path, &png, error, read_cap(width, height)) &&
           png_frame_picture(std::move(png), path, width, height, palette, picture, error);
  }
  indexed_image image;
  palette8 palette6;
  return read_pcx(path, &image, &palette6, error, read_cap(width, height)) &&
         pcx_picture(std::move(image), palette6, path, width, height, palette, picture, error);
}
