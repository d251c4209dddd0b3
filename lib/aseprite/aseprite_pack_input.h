// The one place where a sprite read back (aseprite_sprite.h) becomes the
// packing's input (dcc_pack.h): the facts it carries, or for what carries
// none the facts that new frames get, and each direction's images cut from
// the flattened frames.
//
// A frame with facts keeps them, its box grown as the packing grows one to
// take in every pixel other than 0 outside it (an edit painted there, or its
// cel moved), so that the direction box, the union of the frame boxes, holds
// every drawn pixel. A frame without facts (drawn from scratch, or added in
// the editor) gets the box of its pixels, xoffset its left column, yoffset its
// bottom row, every other field 0; one without pixels an empty box at the
// corner of the others' union. A direction without facts gets compression
// flag 0 and width codes 0 (the writer widens them; pack it with `smallest`),
// a file without facts the writer's own file header (dcc_enc_file's).
#ifndef KOVRAST_ASEPRITE_ASEPRITE_PACK_INPUT_H
#define KOVRAST_ASEPRITE_ASEPRITE_PACK_INPUT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "aseprite_sprite.h"
#include "dcc_pack.h"
#include "pack_error.h"

// Fills *in, images included; *boxes_grown counts the frames whose box grew.
// False with an error of the kind `input` naming the direction and frame
// (a box past 32-bit coordinates, the images past DCC_MEMORY_CAP).
bool ase_pack_input(const ase_animation &animation, pack_file_input *in, int *boxes_grown, pack_error *error);

// A refusal of a sprite: the packing's error, and where its direction and
// frame lie in the sprite.
struct ase_pack_error : pack_error {
  std::string tag;        // the direction's tag, when `direction` is one
  int sprite_frame = -1;  // the frame's place in the sprite, when `frame` is one
};

// Where the error is, in the sprite's terms: "direction 0 (tag "d00"), frame 1
// (sprite frame 1)", "direction 0 (tag "d00")", or "" for the whole sprite.
std::string ase_place_text(const ase_pack_error &e);

// A refusal of the kind `input` or `writer` in words: "the writer refuses
// direction D (tag "T"), frame F (sprite frame S): text", or for the sprite as
// a whole "the writer refuses the animation: text".
std::string ase_refusal_text(const ase_pack_error &e);

// The sprite at `path` packed into *dcc as a folder is packed, with the
// sprite's own palette; a sprite without kovrast's facts is packed with
// `smallest`. *notes gets what a summary should tell (frames in no tag left
// out; a palette other than the palette file's beside the sprite, whose
// indexes are packed as they are). *palette (when given) gets the sprite's
// palette.
//
// False with the error: of the kind `loader` ("<path>: <what>") for what the
// sprite holds that cannot be read or packed (as aseprite_sprite.h and
// pack_check refuse it), `memory` ("<path>: <what>"), `colours` ("<path>:
// <place>: <the cell>"), or `input` and `writer` for what the writer refuses
// (ase_refusal_text tells them).
bool ase_pack_sprite(const std::string &path, const pack_options &options, std::vector<uint8_t> *dcc,
                     pack_summary *summary, std::vector<std::string> *notes, ase_pack_error *error,
                     palette8 *palette = nullptr);

// The same for a sprite held in memory, `name` in the messages (no palette
// file is looked for).
bool ase_pack_sprite_bytes(const uint8_t *data, size_t size, const std::string &name, const pack_options &options,
                           std::vector<uint8_t> *dcc, pack_summary *summary, std::vector<std::string> *notes,
                           ase_pack_error *error, palette8 *palette = nullptr);

#endif
