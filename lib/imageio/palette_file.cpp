/*
 * Loads a palette from the head of a file, and reduces palettes to 6-bit components. A failed read
 * leaves the caller's palette untouched and only sets the error.
 */
#include "palette_file.h"

#include <vector>

#include "input_file.h"

palette8 palette_as_pcx(const palette8 &palette) {
  palette8 out;
  // Maps 0..255 to 0..63: 255 becomes 63, and 3 becomes 0.
  for (size_t i = 0; i < palette.size(); ++i)
    out[i] = {static_cast<uint8_t>(palette[i].r >> 2), static_cast<uint8_t>(palette[i].g >> 2),
              static_cast<uint8_t>(palette[i].b >> 2)};
  return out;
}

bool read_palette_file(const std::string &path, palette8 *palette, pack_error *error) {
  std::vector<uint8_t> bytes;
  std::string reason;
  // A head read accepts a longer file and ignores its tail.
  const input_status status = read_input_head(path, DCC_PALETTE_FILE_BYTES, &bytes, &reason);
  if (status != input_status::ok) {
    *error = input_refusal(status,
                           {"can't open the palette " + path + ": ", "the palette " + path + " is ",
                            "can't read the palette " + path + ": "},
                           reason);
    return false;
  }
  *palette = dcc_palette_from_file_bytes(bytes.data(), bytes.size());
  return true;
}
