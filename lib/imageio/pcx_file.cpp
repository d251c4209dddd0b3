// The layout is checked in one walk over the run-length data, and the
// pixels decoded in a second walk that the first has shown to stay inside
// the data: each line's runs give its bytes, of which the first `width` are
// pixels and the rest padding; a run's bytes past the line's end are dropped.
#include "pcx_file.h"

#include <algorithm>
#include <vector>

#include "input_file.h"

namespace {

constexpr size_t header_bytes = 128;
constexpr size_t palette_bytes = 1 + 3 * 256;  // the marker 12, then the colours
constexpr uint8_t palette_marker = 12;

int le16(const uint8_t *p) { return p[0] | (p[1] << 8); }

// Checks the layout that pcx_file.h describes; the image's size in *width, *height.
bool check_layout(const uint8_t *data, size_t size, const std::string &name, int64_t max_pixels, int32_t *width,
                  int32_t *height, pack_error *error) {
  const uint8_t *h = data;
  if (size < header_bytes || h[0] != 10 || h[2] != 1) {
    *error = make_pack_error(pack_fault::loader, name + ": not a PCX image");
    return false;
  }
  if (h[3] != 8 || h[65] != 1) {
    *error = make_pack_error(pack_fault::loader, name + ": not an 8-bit indexed PCX image (" + std::to_string(h[3]) +
                                                     " bits, " + std::to_string(h[65]) + " planes)");
    return false;
  }
  const int32_t w = le16(h + 8) - le16(h + 4) + 1, hh = le16(h + 10) - le16(h + 6) + 1;
  if (w <= 0 || hh <= 0) {
    *error = make_pack_error(pack_fault::loader, name + ": a PCX image whose header gives " + std::to_string(w) +
                                                     " x " + std::to_string(hh) + " pixels");
    return false;
  }
  if (int64_t{w} * hh > max_pixels) {
    *error = make_pack_error(pack_fault::loader, name + ": a PCX image of " + std::to_string(w) + " x " +
                                                     std::to_string(hh) + " pixels, more than the " +
                                                     std::to_string(max_pixels) + " read");
    return false;
  }
  const int32_t line = le16(h + 66);
  if (line < w || line > w + PCX_MAX_LINE_PADDING) {
    *error =
        make_pack_error(pack_fault::loader, name + ": a PCX image of " + std::to_string(w) +
                                                " pixels a line that gives " + std::to_string(line) + " bytes a line");
    return false;
  }
  if (size < header_bytes + palette_bytes || data[size - palette_bytes] != palette_marker) {
    *error = make_pack_error(pack_fault::loader, name + ": the PCX image has no 256-colour palette at its end");
    return false;
  }
  // The run-length data must fill every line before the palette: a reader
  // that runs out of data takes the palette and whatever follows as pixels.
  const size_t end = size - palette_bytes;
  size_t at = header_bytes;
  for (int32_t y = 0; y < hh; ++y) {
    for (int32_t x = 0; x < line;) {
      if (at >= end || ((data[at] & 0xC0) == 0xC0 && at + 1 >= end)) {
        *error =
            make_pack_error(pack_fault::loader, name + ": the PCX image's data ends in line " + std::to_string(y + 1) +
                                                    " of " + std::to_string(hh) + ", before its palette");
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
    *error = make_pack_error(pack_fault::loader, name + ": the PCX image has bytes between its data and its palette");
    return false;
  }
  *width = w;
  *height = hh;
  return true;
}

}  // namespace

bool read_pcx_memory(const uint8_t *data, size_t size, const std::string &name, indexed_image *image,
                     palette8 *palette6, pack_error *error, int64_t max_pixels) {
  int32_t width = 0, height = 0;
  if (!check_layout(data, size, name, max_pixels, &width, &height, error)) return false;
  const int32_t line = le16(data + 66);
  *image = indexed_image(width, height);
  size_t at = header_bytes;
  for (int32_t y = 0; y < height; ++y) {
    uint8_t *row = &image->pixels[static_cast<size_t>(y) * static_cast<size_t>(width)];
    for (int32_t x = 0; x < line;) {
      int32_t count = 1;
      if ((data[at] & 0xC0) == 0xC0) count = data[at++] & 0x3F;
      const uint8_t value = data[at++];
      if (x < width) std::fill_n(row + x, std::min(count, width - x), value);
      x += count;
    }
  }
  // The palette: the 768 bytes after the marker that ends the data, each an
  // 8-bit component of which PCX files of this kind keep the 6 high bits.
  const uint8_t *colours = data + size - palette_bytes + 1;
  for (int i = 0; i < 256; ++i)
    (*palette6)[i] = {static_cast<uint8_t>(colours[3 * i] >> 2), static_cast<uint8_t>(colours[3 * i + 1] >> 2),
                      static_cast<uint8_t>(colours[3 * i + 2] >> 2)};
  return true;
}

bool read_pcx(const std::string &path, indexed_image *image, palette8 *palette6, pack_error *error,
              int64_t max_pixels) {
  std::vector<uint8_t> bytes;
  std::string reason;
  const input_status status = read_input_file(path, PCX_READ_MAX_FILE_BYTES, &bytes, &reason);
  if (status != input_status::ok) {
    *error = input_refusal(
        status, {path + ": can't open the image: ", path + ": not a PCX image: ", path + ": can't read the image: "},
        reason);
    return false;
  }
  return read_pcx_memory(bytes.data(), bytes.size(), path, image, palette6, error, max_pixels);
}
