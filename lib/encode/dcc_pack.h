// Packing: the frames of a DCC file as images of palette indexes, with the
// header facts that kovrast's report gives of them, turned back into a DCC
// file with the project's writer (dcc_encoder.h). Nothing here touches a
// file: reading the folder and writing the result are the caller's (the
// images come in memory or through a pack_image_loader). The directions are
// packed on worker threads, the bytes the same whatever their number; errors
// are values (pack_error).
//
// Every header field comes from the facts: the file header (signature,
// version, tag, final_dc6_size), each direction's outsize_coded, compression
// flag and width codes, each frame's variable0, coded_bytes, bottom_up,
// offsets and optional bytes. A frame box grows where its image holds a pixel
// other than 0 outside it (an edit painted there), so that every such pixel
// is kept; a width code then widens where a value no longer fits. Every
// image is the size of its direction box, so the direction box stays as it is.
// With `smallest` the writer chooses every width code and the compression
// flag that make each direction smallest.
//
// The decoder draws a frame cell in one of three ways: from a pixel-buffer
// entry of at most DCC_CELL_COLOURS colours, by carrying over the pixels
// of the cell last drawn in its buffer cell (when the two have the same size),
// or as colour 0. A cell of more colours than an entry holds can only be
// carried; one that no way reproduces is reduced to four colours (see
// colour_reduction.h), or refused with `exact`.
//
// A direction whose box has no pixels has no images (kovrast writes none):
// its frames are written from their facts alone.
#ifndef KOVRAST_ENCODE_DCC_PACK_H
#define KOVRAST_ENCODE_DCC_PACK_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dcc_encoder.h"
#include "dcc_palette.h"
#include "pack_error.h"
#include "pack_summary.h"

// A direction: its header facts, its frames (each frame's header facts and
// optional bytes, its pixels left empty: they come from the images) and the
// images. width_codes are kept, and widened only where a value needs it.
struct pack_direction_input : dcc_direction_facts {
  std::vector<dcc_enc_frame> frames;
  // One image a frame, at the size of the direction box (pack_direction_box)
  // in palette indexes row by row, the top row first; index 0 is the
  // background. Empty when the box has no pixels.
  std::vector<std::vector<uint8_t>> images;

  pack_direction_input() : dcc_direction_facts() {}
  explicit pack_direction_input(const dcc_direction_facts &facts) : dcc_direction_facts(facts) {}
};

// A file: its header facts as written (`directions` the number of directions,
// `frames_per_dir` the number of frames of each) and its directions.
struct pack_file_input {
  dcc_file_facts facts = {};
  std::vector<pack_direction_input> directions;
};

struct pack_options {
  bool exact = false;     // refuse a cell that cannot be kept as it is, rather than reduce it
  bool smallest = false;  // the smallest width codes and compression flags
};

// The direction box as the decoder computes it from the frames' facts: the
// union of their boxes. Every image of the direction is its size.
dcc_box_rec pack_direction_box(const pack_direction_input &in);

// Whether images of this box are read: a box without pixels has none.
inline bool pack_has_images(const dcc_box_rec &box) { return box.width > 0 && box.height > 0; }

// Everything that can be checked before the images are read: the counts
// against the header's, the header values, the boxes against what the
// decoder holds (dcc_enc_direction_fits for each direction, the frames of all
// of them within DCC_MEMORY_CAP, each frame's cells against the
// DCC_MAX_PIXEL_ENTRIES entries of a direction, as each cell of a frame needs
// one the first time its place is drawn). The images' own count and sizes are
// checked where they are packed.
bool pack_check(const pack_file_input &in, pack_error *error);

// One direction: its bytes as they stand in a file (no file header), and its
// statistics (*summary is replaced). An error of the direction names it as
// direction 0.
bool pack_direction(const pack_direction_input &in, const palette8 &palette, const pack_options &options,
                    std::vector<uint8_t> *bytes, pack_summary *summary, pack_error *error);

// A whole file (directions packed in parallel where that pays). Of several
// errors, the one of the lowest direction is told.
bool pack_file(const pack_file_input &in, const palette8 &palette, const pack_options &options,
               std::vector<uint8_t> *dcc, pack_summary *summary, pack_error *error);

// Fills *images with the images of direction d (what `images` of the
// direction would hold); false with the loader's message in error->text and
// the kind `loader` (or `choice`, which is kept).
using pack_image_loader = std::function<bool(int d, std::vector<std::vector<uint8_t>> *images, pack_error *error)>;

// pack_file for images that are yet to be read: `load` is called on the
// calling thread for each direction in order (the `images` of `in` left
// empty), while the directions already loaded are packed beside it; each
// direction's images are released once it is packed. Loading stops at the
// first direction that fails to load.
bool pack_file_loading(const pack_file_input &in, const pack_image_loader &load, const palette8 &palette,
                       const pack_options &options, std::vector<uint8_t> *dcc, pack_summary *summary,
                       pack_error *error);

#endif
