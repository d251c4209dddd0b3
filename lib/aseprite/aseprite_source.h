// The frames and facts of a converted DCC file, gathered for the sprite
// writer (aseprite_sprite.h): the facts as packing takes them (dcc_pack.h's
// pack_file_input: from the front door's kovrast_*_facts calls where a file
// is decoded, from kovrast's report for an unpacked folder), the pixels from
// whoever holds the frames (a decoded file, edited images, or the frame
// images of an unpacked folder).
#ifndef KOVRAST_ASEPRITE_ASEPRITE_SOURCE_H
#define KOVRAST_ASEPRITE_ASEPRITE_SOURCE_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "aseprite_sprite.h"
#include "dcc_pack.h"

// Fills *pixels with frame f of direction d: width x height palette indexes
// (the direction box), row by row. False with a message.
using ase_frame_pixels =
    std::function<bool(int d, int f, int32_t width, int32_t height, std::vector<uint8_t> *pixels, std::string *error)>;

// The source of a file of these facts (their images are not read: `pixels`
// gives each frame of a direction whose box has pixels). False with the
// message of `pixels`.
bool ase_source_of(const pack_file_input &facts, const palette8 &palette, const ase_frame_pixels &pixels,
                   ase_source *source, std::string *error);

// The source of a folder that kovrast unpacked: report.txt, act1.dat and the
// PCX frame images. False with a message "<file>: <what>".
bool ase_source_of_folder(const std::string &folder, ase_source *source, std::string *error);

#endif
