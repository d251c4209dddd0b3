// PNG and GIF files read back with the libraries that read them, libpng and
// giflib, into what the tests compare: sizes, palettes, transparency, pixels:
// the real readers that a user's program would use on the commands' output.
#ifndef KOVRAST_TESTS_IMAGE_READERS_H
#define KOVRAST_TESTS_IMAGE_READERS_H

#include <cstdint>
#include <string>
#include <vector>

namespace test {

struct png_read {
  bool ok = false;
  std::string error;
  uint32_t width = 0, height = 0;
  int bit_depth = 0, colour_type = 0;        // as libpng names them (PNG_COLOR_TYPE_...)
  std::vector<uint8_t> palette;              // PLTE: r, g, b per entry
  std::vector<uint8_t> alpha;                // tRNS of a palette image: one alpha per entry given
  std::vector<uint8_t> pixels;               // rows as stored: an index a pixel, or r, g, b, a
};
png_read read_png(const std::string &path);

struct gif_frame {
  int left = 0, top = 0, width = 0, height = 0;
  int delay_cs = -1, transparent = -1, disposal = -1;  // from its graphics control block; -1 when absent
  std::vector<uint8_t> pixels;               // indexes, row by row
};
struct gif_read {
  bool ok = false;
  std::string error;
  int width = 0, height = 0, background = 0;
  std::vector<uint8_t> palette;              // the global colour table: r, g, b per entry
  bool loops_forever = false;                // a NETSCAPE2.0 extension with loop count 0
  std::vector<gif_frame> frames;
};
gif_read read_gif(const std::string &path);

}  // namespace test

#endif
