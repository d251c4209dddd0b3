#include "palette_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

palette8 palette_as_pcx(const palette8 &palette) {
  palette8 out;
  for (size_t i = 0; i < palette.size(); ++i)
    out[i] = {static_cast<uint8_t>(palette[i].r >> 2), static_cast<uint8_t>(palette[i].g >> 2),
              static_cast<uint8_t>(palette[i].b >> 2)};
  return out;
}

bool read_palette_file(const std::string &path, palette8 *palette, std::string *error) {
  std::unique_ptr<FILE, int (*)(FILE *)> in(fopen(path.c_str(), "rb"), fclose);
  if (!in) {
    *error = "can't open the palette " + path + ": " + strerror(errno);
    return false;
  }
  unsigned char bytes[PALETTE_FILE_BYTES] = {};
  fread(bytes, 1, sizeof bytes, in.get());
  if (ferror(in.get())) {
    *error = "can't read the palette " + path + ": " + strerror(errno);
    return false;
  }
  for (size_t i = 0; i < palette->size(); ++i)
    (*palette)[i] = {bytes[3 * i + 2], bytes[3 * i + 1], bytes[3 * i]};
  return true;
}

palette8 palette_from_file_bytes(const unsigned char *bytes, size_t size) {
  unsigned char full[PALETTE_FILE_BYTES] = {};
  std::memcpy(full, bytes, std::min<size_t>(size, sizeof full));
  palette8 palette;
  for (size_t i = 0; i < palette.size(); ++i) palette[i] = {full[3 * i + 2], full[3 * i + 1], full[3 * i]};
  return palette;
}
