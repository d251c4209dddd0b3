// An unpacked folder (kovrast's report.txt, act1.dat and one image per frame)
// turned back into a DCC file with the project's writer.
//
// Every header field comes from the report: the file header (signature,
// version, tag, final_dc6_size), each direction's outsize_coded, compression
// flag and width codes, each frame's variable0, coded_bytes, bottom_up and
// optional bytes. Frame boxes come from the report too, grown where an edit
// painted outside one so that every non-zero pixel is kept; a width code then
// widens where a value no longer fits. The images are the size of their
// direction box, so the direction box stays their size. With `smallest`, the
// writer chooses every width code and the compression flag that make each
// direction smallest.
//
// Frame cells that hold more than DCC_CELL_COLOURS colours are reduced (see
// colour_reduction.h), or refused with `exact`. A direction whose box has no
// pixels has no images (kovrast writes none): its frames are written from the
// report alone.
#ifndef KOVRAST_PACK_PACK_FOLDER_H
#define KOVRAST_PACK_PACK_FOLDER_H

#include <cstdint>
#include <string>
#include <vector>

#include "frame_images.h"

// Pixels of all the frame images of a file that are read (every direction box
// times its frames): what the decoder itself keeps of a file at most.
constexpr int64_t PACK_MAX_PIXELS = int64_t{2047} << 20;

struct pack_options {
  bool exact = false;     // refuse a cell of more than four colours
  bool smallest = false;  // smallest width codes and compression flags
  image_kind images = image_kind::any;  // which of a frame's PCX and PNG images to read
};

struct pack_summary {
  int frames = 0;
  int images = 0;                  // frame images read
  int64_t cells = 0;               // frame cells of every frame
  int64_t cells_reduced = 0;
  int64_t reduced_pixels = 0;      // opaque pixels of the reduced cells
  uint64_t squared_error = 0;      // over those pixels, RGB, summed
  uint32_t largest_error = 0;      // squared RGB error of one pixel
  int64_t nearest_pixels = 0;      // pixels of colours outside the palette
  int64_t background_pixels = 0;   // pixels of index 0's colour in images without transparency
  int boxes_grown = 0;             // frames whose box grew to take in an edit
  double reduction_seconds = 0;    // spent choosing the colours of reduced cells
};

// Packs `folder` into *dcc. False with a message "<file>: <what>" or
// "<file>:<line>: <what>"; `output` names the file the writer's refusals are
// told against.
bool pack_folder(const std::string &folder, const pack_options &options, const std::string &output,
                 std::vector<uint8_t> *dcc, pack_summary *summary, std::string *error);

#endif
