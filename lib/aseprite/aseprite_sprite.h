// A DCC file's frames as one .aseprite sprite, and an .aseprite sprite read
// back as frames of palette indexes with the facts it carries.
//
// The sprite kovrast writes: indexed (8 bits a pixel), the palette's 256
// colours as they are, transparent index 0; one canvas for every direction,
// the file's box (the union of the direction boxes), so that frames keep
// their sprite coordinates, and a slice named "origin" whose key's position
// plus its pivot is the canvas point of sprite coordinates (0, 0); one frame
// per DCC frame, direction after direction, each lasting the same delay; one
// tag per direction ("d00", "d01", ..., forward); one layer, and on it each
// frame's cel at its frame box, compressed with zlib. The facts the pixels do
// not carry travel as user data (see aseprite_facts.h): the file header's with
// the sprite, each direction's with its tag, each frame's with its cel (a
// frame whose box holds no pixel gets a cel of one transparent pixel to carry
// them), so that they follow the cels and tags through the editor's edits.
//
// Reading takes a sprite as the editor saves it. The visible image layers of
// each frame are flattened, the lowest first, index 0 (in RGB, alpha 0)
// transparent in each; hidden layers and those in hidden groups are left out,
// linked cels show the cel they link to, and what lies outside the canvas is
// clipped. Each tag is a direction, in the tags' order (a sprite without tags
// is one direction of every frame); every tag must hold as many frames as
// the others. Refused, naming what and where: a visible layer with a blend
// mode other than normal or an opacity below 255, a cel below full opacity
// (indexed frames cannot hold a blend), a transparent index other than 0, and
// whatever aseprite_document.h refuses.
#ifndef KOVRAST_ASEPRITE_ASEPRITE_SPRITE_H
#define KOVRAST_ASEPRITE_ASEPRITE_SPRITE_H

#include <cstdint>
#include <string>
#include <vector>

#include "dcc_facts.h"
#include "dcc_geometry.h"
#include "dcc_palette.h"

// The frames to write, as a decoded file gives them.
struct ase_source_frame {
  dcc_frame_facts facts{};
  std::vector<uint8_t> optional_bytes;
};

struct ase_source_direction {
  dcc_direction_facts facts{};
  dcc_box_rec box{};  // the direction box, the union of its frame boxes
  std::vector<ase_source_frame> frames;
  // One image a frame at the direction box's size, row by row; empty when the
  // box has no pixels.
  std::vector<std::vector<uint8_t>> images;
};

struct ase_source {
  dcc_file_facts facts{};
  palette8 palette{};
  std::vector<ase_source_direction> directions;
};

// A frame's duration is a 16-bit count of milliseconds.
constexpr int ASE_MAX_DELAY_MS = 65535;

struct ase_write_options {
  uint16_t delay_ms = 100;  // every frame's duration
  int zlib_level = 1;  // zlib's fastest, as the exports' PNG images are written
};

// The sprite's file. False with a message naming the box or count that the
// format cannot hold (a canvas side past 65,535, a cel position outside
// -32,768 .. 32,767, more than 65,535 frames).
bool ase_write_sprite(const ase_source &source, const ase_write_options &options, std::vector<uint8_t> *out,
                      std::string *error);

// A region of palette indexes in sprite coordinates: (x, y) is its top-left
// pixel; index 0 is transparent.
struct ase_picture {
  int32_t x = 0, y = 0, width = 0, height = 0;
  std::vector<uint8_t> pixels;
};

struct ase_read_frame {
  int sprite_frame = 0;  // its frame in the sprite
  bool has_facts = false;
  dcc_frame_facts facts{};
  std::vector<uint8_t> optional_bytes;
  ase_picture picture;  // every visible pixel of the frame inside the canvas
};

struct ase_read_direction {
  std::string tag;  // "" for a sprite without tags
  bool has_facts = false;
  dcc_direction_facts facts{};
  std::vector<ase_read_frame> frames;
};

struct ase_animation {
  bool has_facts = false;  // the sprite carries kovrast's file facts
  dcc_file_facts facts{};
  palette8 palette{};      // the sprite's, 0 past its end
  bool rgb = false;        // the sprite was in RGB mode: colours matched to the palette
  int64_t nearest_pixels = 0;  // RGB pixels of colours outside the palette, given the nearest
  std::vector<ase_read_direction> directions;
  std::vector<int> untagged_frames;  // sprite frames in no tag, left out
};

// Reads a sprite. False with a message "what, where".
bool ase_read_sprite(const uint8_t *data, size_t size, ase_animation *animation, std::string *error);

// Bytes of an .aseprite file that are read.
constexpr int64_t ASE_MAX_FILE_BYTES = int64_t{1} << 30;

// Whether the file at `path` starts with the .aseprite magic number (false
// for one that cannot be read: its reader tells why).
bool ase_is_sprite_file(const std::string &path);

// Reads the sprite at `path`, a regular file of at most ASE_MAX_FILE_BYTES
// opened without blocking. False with a message "<path>: <what>".
bool ase_read_sprite_file(const std::string &path, ase_animation *animation, std::string *error);

#endif
