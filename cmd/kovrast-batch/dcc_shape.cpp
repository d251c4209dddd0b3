/*
 * Takes a DCC file's direction and frame counts from its fixed-size header and fills the caller's
 * shape only once both are within the decoder's limits.
 */
#include "dcc_shape.h"

#include <cstdint>
#include <vector>

#include "dcc_format.h"
#include "input_file.h"

bool read_dcc_shape(const std::string &path, dcc_shape *shape) {
  std::vector<uint8_t> header;
  std::string reason;
  if (read_input_head(path, DCC_FILE_HEADER_BYTES, &header, &reason) != input_status::ok ||
      header.size() != DCC_FILE_HEADER_BYTES)
    return false;
  // Byte 2: directions; bytes 3 to 6: frames per direction, signed, little-endian.
  const int directions = header[2];
  // Each byte is widened to unsigned before its shift, so the top byte can't overflow a signed
  // int; 08 00 00 00 gives 8, FF FF FF FF gives -1, refused below.
  const int32_t frames = static_cast<int32_t>(uint32_t{header[3]} | uint32_t{header[4]} << 8 |
                                              uint32_t{header[5]} << 16 | uint32_t{header[6]} << 24);
  if (directions > DCC_MAX_DIRECTIONS || frames < 0 || frames > DCC_MAX_FRAMES) return false;
  shape->directions = directions;
  shape->frames_per_dir = frames;
  return true;
}
