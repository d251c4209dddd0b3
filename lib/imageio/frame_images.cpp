/*
 * Turns the PCX or PNG image of a frame into palette indexes of the folder's palette.
 * load_frame_picture finds which files exist and hands each one it needs to read_frame_picture,
 * which picks the reader for its kind. Both readers first insist on the exact size of the
 * direction box, then keep the indexes untouched when the image's palette agrees, and otherwise
 * translate colours through a matcher, adding up the pixels that had no exact colour. The listing
 * functions rely on the same strict name parser, so a file with any other name is passed over
 * silently.
 */
#include "frame_images.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <unordered_map>

#include "dcc_output_names.h"
#include "input_file.h"
#include "palette_file.h"
#include "pcx_file.h"
#include "png_read.h"

namespace {

// Images up to this many pixels are read whole, whatever their direction box,
// so that one of another size is told by its size.
constexpr int64_t size_floor_pixels = int64_t{1} << 22;

// The product is taken in 64 bits. A box of 100 x 50 still allows 4194304 pixels, while one of
// 4096 x 2048 raises the cap to its own 8388608.
int64_t read_cap(int32_t width, int32_t height) { return std::max(int64_t{width} * height, size_floor_pixels); }

std::string wrong_size(const std::string &path, int32_t w, int32_t h, int32_t width, int32_t height) {
  return path + ": the image is " + std::to_string(w) + " x " + std::to_string(h) + " pixels, its direction box " +
         std::to_string(width) + " x " + std::to_string(height);
}

// Colours to the palette indexes of drawn pixels, 1 to 255, as frame_images.h
// says; whether a pixel is the background is the caller's to decide.
class matcher {
 public:
  // Filling from 255 down lets a lower index overwrite a higher one of the same colour, so the
  // lowest wins. Index 0 is left out, which keeps a drawn pixel from ever becoming transparent.
  explicit matcher(const palette8 &palette) : palette_(palette), six_(palette_as_pcx(palette)) {
    for (int i = 255; i >= 1; --i) exact_[key(palette[i])] = static_cast<uint8_t>(i);
  }

  // *nearest goes up by one on every call without an exact match, cached or not. The RGBA path
  // calls this once a pixel and so counts pixels directly; the indexed paths call it once per
  // palette entry and let remap multiply by use.
  uint8_t index(rgb8 colour, int64_t *nearest) {
    auto found = exact_.find(key(colour));
    if (found != exact_.end()) return found->second;
    auto cached = nearest_.find(key(colour));
    ++*nearest;
    if (cached != nearest_.end()) return cached->second;
    uint8_t best = 1;
    int32_t best_d = -1;
    for (int i = 1; i < 256; ++i) {
      // The differences are signed, and the largest possible sum, 3 * 255 * 255 = 195075, fits
      // easily in 32 bits.
      const int32_t dr = colour.r - palette_[i].r, dg = colour.g - palette_[i].g, db = colour.b - palette_[i].b;
      const int32_t d = dr * dr + dg * dg + db * db;
      // The strict comparison keeps the earlier index on a tie; -1 marks that nothing has been
      // compared yet.
      if (best_d < 0 || d < best_d) best_d = d, best = static_cast<uint8_t>(i);
    }
    nearest_[key(colour)] = best;
    return best;
  }

  // A PCX colour of 6-bit components: the lowest index from 1 of the same
  // 6-bit colour, else the nearest to its 8-bit widening.
  uint8_t index6(rgb8 colour6, int64_t *nearest) {
    // Several 8-bit colours can share one 6-bit colour, so this scan must come before the
    // widening, which would settle on a single 8-bit value.
    for (int i = 1; i < 256; ++i)
      if (six_[i] == colour6) return static_cast<uint8_t>(i);
    // Adding 31, half of 63, rounds to the nearest: 32 gives (8160 + 31) / 63 = 130, and 63 gives
    // 255. For components up to 63, shifting the result right by two gives c back, so a colour
    // that failed the scan above cannot match exactly in index() and is counted as nearest.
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
  // p is a reference into the image, so both counters must be read with the old index before the
  // last line replaces it.
  for (uint8_t &p : picture->image.pixels) {
    picture->nearest_pixels += nearest[p];
    picture->background_pixels += background[p];
    p = to[p];
  }
}

bool read_pcx_picture(const std::string &path, int32_t width, int32_t height, const palette8 &palette,
                      frame_picture *picture, std::string *error) {
  indexed_image image;
  palette8 palette6;
  if (!read_pcx(path, &image, &palette6, error, read_cap(width, height))) return false;
  if (image.width != width || image.height != height) {
    *error = wrong_size(path, image.width, image.height, width, height);
    return false;
  }
  picture->image = std::move(image);
  // Both palettes are compared in 6 bits, the precision of palette6. On a match the counters stay
  // 0, and duplicate colours keep their separate indexes.
  if (palette6 == palette_as_pcx(palette)) return true;
  // Another palette: each index by its colour; a PCX image has no transparency.
  matcher m(palette);
  uint8_t to[256];
  int64_t nearest[256] = {};
  bool background[256] = {};
  for (int i = 0; i < 256; ++i) {
    // The background is tested first, so an entry of index 0's colour becomes 0 even where a later
    // palette index has the same 6-bit colour.
    background[i] = m.background6(palette6[i]);
    to[i] = background[i] ? 0 : m.index6(palette6[i], &nearest[i]);
  }
  remap(to, nearest, background, picture);
  return true;
}

bool read_png_picture(const std::string &path, int32_t width, int32_t height, const palette8 &palette,
                      frame_picture *picture, std::string *error) {
  png_picture png;
  if (!read_png_file(path, &png, error, read_cap(width, height))) return false;
  if (png.width != width || png.height != height) {
    *error = wrong_size(path, png.width, png.height, width, height);
    return false;
  }
  matcher m(palette);
  if (png.indexed) {
    // Only the entries the PNG has are compared, so a shorter palette that agrees as far as it
    // goes still counts as the same. Entry 0 may have any alpha, since its pixels stay index 0
    // either way; a later entry with alpha 0 forces the translation below.
    bool same = true;
    for (size_t i = 0; i < png.palette.size() && same; ++i)
      same = png.palette[i] == palette[i] && (i == 0 || png.palette_alpha[i] != 0);
    picture->image = std::move(png.indexes);
    if (same) return true;
    // Starting from zeros sends an index beyond the PNG's palette to 0.
    uint8_t to[256] = {};
    int64_t nearest[256] = {};
    bool background[256] = {};
    for (size_t i = 0; i < png.palette.size(); ++i) {
      background[i] = png.transparency ? png.palette_alpha[i] == 0 : m.background(png.palette[i]);
      // This must run before the flag is cleared below. With transparency, an entry of index 0's
      // colour but non-zero alpha is drawn, and so gets an index from 1.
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
    // Alpha is a yes or no here: a pixel of alpha 1 is drawn in its full colour, without blending.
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

// The modification time of an existing file, in nanoseconds; false when it is not there.
bool modified_at(const std::string &path, int64_t *when) {
  struct stat st;
  // *when is left as it was on failure.
  if (stat(path.c_str(), &st) != 0) return false;
  *when = int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
  return true;
}

// The caller must have made sure that s holds at + count characters. *value is written only when
// all of them are digits.
bool digits(const std::string &s, size_t at, size_t count, int *value) {
  int v = 0;
  for (size_t i = at; i < at + count; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    v = v * 10 + (s[i] - '0');
  }
  *value = v;
  return true;
}

// The name settles ties, so a frame's .pcx comes before its .png whatever order the folder was
// read in.
bool by_frame(const frame_image &a, const frame_image &b) {
  if (a.direction != b.direction) return a.direction < b.direction;
  return a.frame != b.frame ? a.frame < b.frame : a.name < b.name;
}

}  // namespace

std::string frame_image_name(int direction, int frame, const std::string &extension) {
  char name[32];
  std::snprintf(name, sizeof name, DCC_FRAME_IMAGE_STEM ".", direction, frame);
  return name + extension;
}

bool parse_frame_image_name(const std::string &name, const std::string &extension, int *direction, int *frame) {
  // d D D - f F F F . extension
  const size_t stem = 9;
  return name.size() == stem + extension.size() && name[0] == 'd' && name.compare(3, 2, "-f") == 0 &&
         name[8] == '.' && name.compare(stem, std::string::npos, extension) == 0 && digits(name, 1, 2, direction) &&
         digits(name, 5, 3, frame);
}

bool list_frame_images(const std::string &folder, std::vector<frame_image> *images, std::string *error,
                       const std::string &extension) {
  images->clear();
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    frame_image image;
    image.name = it->path().filename().string();
    if (parse_frame_image_name(image.name, extension, &image.direction, &image.frame)) images->push_back(image);
  }
  // An error while opening or advancing ends the loop, so one check here covers both. *images may
  // then hold a partial, unsorted list.
  if (ec) {
    *error = "can't read the folder " + folder + ": " + ec.message();
    return false;
  }
  std::sort(images->begin(), images->end(), by_frame);
  return true;
}

bool unexpected_frame_images(const std::string &folder, const std::vector<int> &frames,
                             std::vector<frame_image> *images, std::string *error) {
  images->clear();
  for (const char *extension : {"pcx", "png"}) {
    std::vector<frame_image> listed;
    if (!list_frame_images(folder, &listed, error, extension)) return false;
    // The direction is checked against frames.size() before it is used as a subscript. With frames
    // {12, 0}, d00-f011 is expected, while d00-f012, d01-f000 and everything of direction 2 are
    // reported.
    for (const frame_image &image : listed)
      if (static_cast<size_t>(image.direction) >= frames.size() || image.frame >= frames[image.direction])
        images->push_back(image);
  }
  // Each kind arrived sorted by itself; sorting again interleaves the two.
  std::sort(images->begin(), images->end(), by_frame);
  return true;
}

bool read_folder_palette(const std::string &folder, palette8 *palette, std::string *error) {
  const std::string path = folder + "/" + DCC_PALETTE_FILE_NAME;
  std::vector<uint8_t> bytes;
  std::string reason;
  // Reading only the head accepts a longer file, and palette_from_bytes fills up a shorter one
  // with zeros.
  switch (read_input_head(path, PALETTE_FILE_BYTES, &bytes, &reason)) {
    case input_status::ok: break;
    case input_status::not_opened:
      *error = path + ": no palette file, needed for the images' colours: " + reason;
      return false;
    case input_status::refused: *error = path + ": not a palette file: " + reason; return false;
    case input_status::failed: *error = path + ": can't read the palette: " + reason; return false;
  }
  *palette = palette_from_bytes(bytes);
  return true;
}

bool read_frame_picture(const std::string &path, image_kind kind, int32_t width, int32_t height,
                        const palette8 &palette, frame_picture *picture, std::string *error) {
  *picture = frame_picture();
  picture->path = path;
  // Any kind other than png, image_kind::any included, is read as PCX.
  return kind == image_kind::png ? read_png_picture(path, width, height, palette, picture, error)
                                 : read_pcx_picture(path, width, height, palette, picture, error);
}

bool load_frame_picture(const std::string &folder, int d, int f, int32_t width, int32_t height,
                        const palette8 &palette, image_kind kind, frame_picture *picture, std::string *error) {
  const std::string pcx_name = frame_image_name(d, f, "pcx"), png_name = frame_image_name(d, f, "png");
  const std::string pcx = folder + "/" + pcx_name, png = folder + "/" + png_name;
  int64_t pcx_time = 0, png_time = 0;
  const bool has_pcx = modified_at(pcx, &pcx_time), has_png = modified_at(png, &png_time);
  if (!has_pcx && !has_png) {
    *error = pcx + ": missing frame image (nor is there " + png_name + ")";
    return false;
  }
  // A lone file is used even when `kind` names the other one; `kind` decides only where both
  // exist.
  if (has_pcx != has_png || kind != image_kind::any) {
    const bool use_png = has_png && (!has_pcx || kind == image_kind::png);
    return read_frame_picture(use_png ? png : pcx, use_png ? image_kind::png : image_kind::pcx, width, height,
                              palette, picture, error);
  }
  frame_picture other;
  // Both files must read successfully here, so a broken older image fails the frame even beside a
  // good newer one.
  if (!read_frame_picture(pcx, image_kind::pcx, width, height, palette, picture, error) ||
      !read_frame_picture(png, image_kind::png, width, height, palette, &other, error))
    return false;
  // Both images have passed the size check, so comparing pixels is enough. When equal, the PCX
  // reading and its counters stay, and choice stays empty.
  if (picture->image.pixels == other.image.pixels) return true;
  if (pcx_time == png_time) {
    *error = png + ": differs from " + pcx_name + ", modified at the same time; --images pcx or --images png picks "
             "which kind to read";
    return false;
  }
  // The move replaces the whole picture, choice included, so the message has to be set after it.
  if (png_time > pcx_time) *picture = std::move(other);
  picture->choice = (png_time > pcx_time ? png : pcx) + ": differs from " +
                    (png_time > pcx_time ? pcx_name : png_name) + "; read as the one modified later (--images " +
                    (png_time > pcx_time ? "pcx" : "png") + " reads the other)";
  return true;
}
