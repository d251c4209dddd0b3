// An .aseprite file (the editor's own format: little-endian, a 128-byte
// header, then frames of chunks) as a plain record, written to bytes and read
// back from them. Only what kovrast writes and reads is held: the header's
// sizes, depth and transparent index, the palette, the layers, each frame's
// duration and cels, the tags, the slices, and the text of the user data of
// the sprite, the layers, the tags and the cels.
//
// Reading is strict where kovrast needs the content and lenient where it does
// not: chunks kovrast has no use for (colour profile, cel extras, external
// files, masks, tilesets) are stepped over by their sizes, but every size is
// checked against what holds it, a cel's pixels must inflate to exactly the
// size its width, height and depth give, and what kovrast cannot turn into
// palette indexes (tilemap layers and cels, 16-bit grey) is refused at once,
// naming what and where.
#ifndef KOVRAST_ASEPRITE_ASEPRITE_DOCUMENT_H
#define KOVRAST_ASEPRITE_ASEPRITE_DOCUMENT_H

#include <cstdint>
#include <string>
#include <vector>

constexpr uint16_t ASE_MAGIC = 0xA5E0;
constexpr uint16_t ASE_FRAME_MAGIC = 0xF1FA;
constexpr int ASE_HEADER_BYTES = 128;
constexpr uint16_t ASE_DEPTH_INDEXED = 8, ASE_DEPTH_GREY = 16, ASE_DEPTH_RGBA = 32;
constexpr uint32_t ASE_FLAG_LAYER_OPACITY = 1, ASE_FLAG_GROUP_OPACITY = 2;
constexpr uint16_t ASE_LAYER_VISIBLE = 1, ASE_LAYER_EDITABLE = 2, ASE_LAYER_BACKGROUND = 8;
constexpr uint16_t ASE_LAYER_IMAGE = 0, ASE_LAYER_GROUP = 1, ASE_LAYER_TILEMAP = 2;
constexpr uint16_t ASE_CEL_RAW = 0, ASE_CEL_LINKED = 1, ASE_CEL_COMPRESSED = 2, ASE_CEL_TILEMAP = 3;
constexpr uint32_t ASE_SLICE_PIVOT = 2;

// The most bytes that the decoded cels of one file may hold together, and so
// the most that any one cel may inflate to: a file of a few bytes could
// otherwise ask for gigabytes.
constexpr int64_t ASE_MAX_CEL_BYTES = int64_t{2047} << 20;

struct ase_rgba {
  uint8_t r = 0, g = 0, b = 0, a = 255;
};

struct ase_layer {
  uint16_t flags = ASE_LAYER_VISIBLE | ASE_LAYER_EDITABLE;
  uint16_t type = ASE_LAYER_IMAGE;
  uint16_t child_level = 0;
  uint16_t blend_mode = 0;  // 0: normal
  uint8_t opacity = 255;
  std::string name;
};

struct ase_cel {
  uint16_t layer = 0;
  int16_t x = 0, y = 0;
  uint8_t opacity = 255;
  uint16_t type = ASE_CEL_COMPRESSED;
  int16_t z_index = 0;
  uint16_t link = 0;               // a linked cel: the frame of the cel it shows
  uint16_t width = 0, height = 0;  // an image cel
  std::vector<uint8_t> pixels;     // width x height pixels of the file's depth, row by row
  bool has_text = false;
  std::string text;                // its user data's text
};

struct ase_frame {
  uint16_t duration = 100;  // milliseconds
  std::vector<ase_cel> cels;
};

struct ase_tag {
  uint16_t from = 0, to = 0;  // frames, inclusive
  uint8_t direction = 0;      // 0: forward
  uint16_t repeat = 0;
  std::string name;
  bool has_text = false;
  std::string text;
};

struct ase_slice_key {
  uint32_t frame = 0;
  int32_t x = 0, y = 0;
  uint32_t width = 1, height = 1;
  int32_t pivot_x = 0, pivot_y = 0;  // with ASE_SLICE_PIVOT
};

struct ase_slice {
  uint32_t flags = 0;
  std::string name;
  std::vector<ase_slice_key> keys;
};

struct ase_document {
  uint16_t width = 0, height = 0;
  uint16_t depth = ASE_DEPTH_INDEXED;
  uint32_t flags = ASE_FLAG_LAYER_OPACITY;
  uint16_t speed = 100;            // the header's deprecated frame duration
  uint8_t transparent_index = 0;
  bool has_palette = false;
  std::vector<ase_rgba> palette;   // index by index
  std::vector<ase_layer> layers;   // by layer index, the lowest first
  std::vector<ase_frame> frames;
  std::vector<ase_tag> tags;
  std::vector<ase_slice> slices;
  bool has_text = false;
  std::string text;                // the sprite's user data
};

// The file's bytes: the frames' chunks in the editor's order (the first frame
// holds the palette, the sprite's user data, the layers, the tags and the
// slices), every image cel compressed with zlib at `level`. The same record
// gives the same bytes. False with a message when a count or size passes
// what the format's fields hold.
bool ase_write_document(const ase_document &doc, int level, std::vector<uint8_t> *out, std::string *error);

// Whether `data` starts as an .aseprite file does (the magic number).
bool ase_has_magic(const uint8_t *data, size_t size);

// Reads a whole file. False with a message "what, where" ("frame 3, cel of
// layer 1: ..."), without the file's name.
bool ase_read_document(const uint8_t *data, size_t size, ase_document *doc, std::string *error);

#endif
