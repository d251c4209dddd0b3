// 8-bit PCX images, read from memory: the file's layout checked, then its
// run-length data decoded.
//
// The layout taken: a 128-byte header (little-endian: 0 manufacturer 10,
// 2 encoding 1 (run lengths), 3 bits per pixel 8, 4 xmin, 6 ymin, 8 xmax,
// 10 ymax (16 bits each), 65 colour planes 1, 66 bytes per line (16 bits)),
// then the run-length data of every line, then the byte 12 and a 256-colour
// palette of 768 bytes, ending the file. A byte of the data whose top two
// bits are set is a count (its low six bits) of the byte after it, any other
// byte one pixel; a run that reaches past a line's end is cut there. The data
// must fill every line before the palette, with nothing between them (a
// reader that trusted the header would take the palette and whatever follows
// it for pixels).
#ifndef KOVRAST_IMAGEIO_PCX_FILE_H
#define KOVRAST_IMAGEIO_PCX_FILE_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "dcc_size_limits.h"
#include "image.h"
#include "pack_error.h"

// A PCX line may be padded past the image's width by at most this many bytes
// (editors pad to an even count; the reader drops the padding).
constexpr int32_t PCX_MAX_LINE_PADDING = 256;
// Bytes of a PCX file taken into memory.
constexpr int64_t PCX_READ_MAX_FILE_BYTES = int64_t{1} << 30;

// Reads an 8-bit PCX image held in memory: its indexes and its palette, whose
// components are the 6-bit values (0 to 63) that PCX files of this kind
// carry. False with a pack_fault::loader error, its text "<name>: <what>",
// when the layout is not the one
// above, the run-length data does not fill every line before the palette, or
// the image has more than max_pixels pixels (told before they are allocated;
// at most DCC_MEMORY_CAP, the most that the decoder keeps of a whole file).
// Safe to call from several threads.
bool read_pcx_memory(const uint8_t *data, size_t size, const std::string &name, indexed_image *image,
                     palette8 *palette6, pack_error *error, int64_t max_pixels = DCC_MEMORY_CAP);

// Reads the PCX file at `path` (a regular file, opened without blocking);
// false with a pack_fault::loader error, its text "<path>: <what>".
bool read_pcx(const std::string &path, indexed_image *image, palette8 *palette6, pack_error *error,
              int64_t max_pixels = DCC_MEMORY_CAP);

#endif
