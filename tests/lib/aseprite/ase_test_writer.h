// The tests' own .aseprite writer, made from the format's documentation and
// from nothing of lib/aseprite: files as the editor saves them (several
// layers and groups, linked cels, raw or compressed cels, RGB or grey, old or
// new palette chunks, tags and slices, user data), and files that no editor
// saves (cut, damaged, cels that inflate past their size) for the reader's
// refusals.
#ifndef KOVRAST_TESTS_ASE_TEST_WRITER_H
#define KOVRAST_TESTS_ASE_TEST_WRITER_H

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace asetest {

struct layer {
  std::string name;
  uint16_t flags = 3;  // visible, editable
  uint16_t type = 0;   // 0 image, 1 group, 2 tilemap
  uint16_t level = 0;  // child level
  uint16_t blend = 0;
  uint8_t opacity = 255;
};

struct cel {
  uint16_t layer = 0;
  int16_t x = 0, y = 0;
  uint8_t opacity = 255;
  uint16_t type = 2;  // 0 raw, 1 linked, 2 compressed
  int16_t z = 0;
  uint16_t link = 0;
  uint16_t width = 0, height = 0;
  std::vector<uint8_t> pixels;  // of the sprite's depth
  bool has_text = false;
  std::string text;
  // For files no editor writes: the compressed data as given, not made here.
  bool own_data = false;
  std::vector<uint8_t> data;
};

struct frame {
  uint16_t duration = 100;
  std::vector<cel> cels;
};

struct tag {
  uint16_t from = 0, to = 0;
  std::string name;
  bool has_text = false;
  std::string text;
};

struct slice_key {
  int32_t x = 0, y = 0;
  uint32_t width = 1, height = 1;
  bool pivot = false;
  int32_t pivot_x = 0, pivot_y = 0;
};

struct sprite {
  uint16_t width = 0, height = 0, depth = 8;
  uint32_t flags = 1;
  uint8_t transparent = 0;
  bool old_palette = false;  // the palette in an old chunk (0x0004), as the editor writes one without alpha
  std::vector<std::array<uint8_t, 3>> palette;
  bool has_text = false;
  std::string text;  // the sprite's user data
  std::vector<layer> layers;
  std::vector<frame> frames;
  std::vector<tag> tags;
  std::vector<std::pair<std::string, slice_key>> slices;
};

std::vector<uint8_t> write(const sprite &s);

// zlib's compress at the default level.
std::vector<uint8_t> deflate(const std::vector<uint8_t> &raw);

}  // namespace asetest

#endif
