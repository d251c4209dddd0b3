// An unpacked folder (kovrast's report.txt, act1.dat and one image per frame)
// read and handed to the packing (dcc_pack.h), which turns it back into a
// DCC file.
//
// The report gives every header fact and frame box; the images are the size
// of their direction box (a direction whose box has no pixels has none, as
// kovrast writes none). Before any image is read, the report's counts and
// boxes are checked against what a DCC file and the writer hold, and the
// images' sizes against PACK_MAX_PIXELS. Images of no frame of the report are
// named on standard error and not read; the others are read one direction
// after the other while the directions already read are packed.
#ifndef KOVRAST_PACK_PACK_FOLDER_H
#define KOVRAST_PACK_PACK_FOLDER_H

#include <cstdint>
#include <string>
#include <vector>

#include "dcc_pack.h"
#include "frame_images.h"
#include "report_parser.h"

// Pixels of all the frame images of a file that are read (every direction box
// times its frames): what the decoder itself keeps of a file at most.
constexpr int64_t PACK_MAX_PIXELS = int64_t{2047} << 20;

struct pack_folder_options : pack_options {
  image_kind images = image_kind::any;  // which of a frame's PCX and PNG images to read
};

// The packing's input as a report gives it: every header field and box, the
// images still to be read (each direction's `images` empty).
pack_file_input pack_input_of(const dcc_report &report);

// Packs `folder` into *dcc. False with a message "<file>: <what>" or
// "<file>:<line>: <what>"; `output` names the file the writer's refusals are
// told against.
bool pack_folder(const std::string &folder, const pack_folder_options &options, const std::string &output,
                 std::vector<uint8_t> *dcc, pack_summary *summary, std::string *error);

#endif
