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
// a file without facts the writer's own file header (dcc_enc_file_header).
#ifndef KOVRAST_ASEPRITE_ASEPRITE_PACK_INPUT_H
#define KOVRAST_ASEPRITE_ASEPRITE_PACK_INPUT_H

#include <string>
#include <vector>

#include "aseprite_sprite.h"
#include "dcc_pack.h"

// Fills *in, images included; *boxes_grown counts the frames whose box grew.
// False with a message (the images would pass DCC_MEMORY_CAP, a box past
// 32-bit coordinates).
bool ase_pack_input(const ase_animation &animation, pack_file_input *in, int *boxes_grown, std::string *error);

// The sprite at `path` packed into *dcc as kovrast-pack packs a folder, with
// the sprite's own palette; a sprite without kovrast's facts is packed with
// `smallest`. *notes gets what a summary should tell (frames in no tag left
// out; a palette other than the palette file's beside the sprite, whose
// indexes are packed as they are). False with a message "<file>: <what>";
// `output` names the file the writer's refusals are told against; *palette
// (when given) gets the sprite's palette.
bool ase_pack_sprite(const std::string &path, const pack_options &options, const std::string &output,
                     std::vector<uint8_t> *dcc, pack_summary *summary, std::vector<std::string> *notes,
                     std::string *error, palette8 *palette = nullptr);

// The same for a sprite held in memory, `name` in the messages (no palette
// file is looked for).
bool ase_pack_sprite_bytes(const uint8_t *data, size_t size, const std::string &name, const pack_options &options,
                           std::vector<uint8_t> *dcc, pack_summary *summary, std::vector<std::string> *notes,
                           std::string *error, palette8 *palette = nullptr);

#endif
