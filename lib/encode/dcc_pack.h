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
#ifndef KOVRAST_DCC_PACK_H
#define KOVRAST_DCC_PACK_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dcc_encoder.h"
#include "dcc_palette.h"

struct pack_frame_facts {  // one frame, as kovrast's report gives it
  int32_t xoffset = 0, yoffset = 0, bottom_up = 0;
  uint32_t variable0 = 0, coded_bytes = 0;
  dcc_enc_box box;  // the frame box as reported (sprite coordinates): the one its offsets and size give
  std::vector<uint8_t> optional_bytes;
};

struct pack_direction_input {
  int compression_flag = 0;  // 0 to 3
  uint32_t outsize_coded = 0;
  // Width codes of variable0, width, height, xoffset, yoffset, optional_bytes,
  // coded_bytes (0 to 15): kept, and widened only where a value needs it.
  int width_codes[7] = {0, 0, 0, 0, 0, 0, 0};
  dcc_enc_box box;  // the direction box, the union of the frame boxes; every image is its size
  std::vector<pack_frame_facts> frames;
  // One image a frame, box.width * box.height palette indexes row by row, the
  // top row first; index 0 is the background. Empty when the box has no pixels.
  std::vector<std::vector<uint8_t>> images;
};

struct pack_file_input {
  uint8_t file_signature = 0, version = 0;
  int32_t tag = 0, final_dc6_size = 0;
  // The header's frames_per_dir: -1 takes the directions' number of frames;
  // otherwise every direction has this many (a file without directions keeps it).
  int32_t frames_per_dir = -1;
  std::vector<pack_direction_input> directions;  // all with the same number of frames
};

struct pack_options {
  bool exact = false;     // refuse a cell that cannot be kept as it is, rather than reduce it
  bool smallest = false;  // the smallest width codes and compression flags
};

// What an error is about, so that a caller can tell it in its own terms.
enum class pack_fault {
  input,    // the input contradicts itself or passes what a DCC file or the writer holds
  colours,  // with `exact`: a cell that no way of drawing it keeps as it is
  writer,   // what the images make is more than the format holds (pixel-buffer entries, stream sizes)
  memory,   // an allocation failed
  loader,   // the loader of pack_file_loading failed; `text` is its own message
};

struct pack_error {
  int direction = -1, frame = -1;  // -1: not of one direction (frame)
  std::string text;                // what, without the place and without a line end
  pack_fault fault = pack_fault::input;
};

struct pack_summary {
  int frames = 0;
  int images = 0;                  // frame images packed
  int64_t cells = 0;               // frame cells of every frame that has an image
  int64_t cells_reduced = 0;
  int64_t reduced_pixels = 0;      // opaque pixels of the reduced cells
  uint64_t squared_error = 0;      // over those pixels, RGB, summed
  uint32_t largest_error = 0;      // squared RGB error of one pixel
  // Counted by whoever read the images:
  int64_t nearest_pixels = 0;      // pixels of colours outside the palette
  int64_t background_pixels = 0;   // pixels of index 0's colour taken as the background (images without alpha)
  int boxes_grown = 0;             // frames whose box grew to take in an edit
  double reduction_seconds = 0;    // spent choosing the colours of reduced cells
};

// Adds the counts of `from` to *to.
void pack_add(pack_summary *to, const pack_summary &from);

// Everything that can be checked before the images are read: the counts, the
// header values, the boxes against one another and against what the writer
// holds (the direction box against DCC_ENC_MAX_BOX_PIXELS, each frame's cells
// against the DCC_MAX_PIXEL_ENTRIES entries of a direction, as each cell of a
// frame needs one the first time its place is drawn). The images' own count
// and sizes are checked where they are packed.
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
// direction would hold); false with the loader's message in error->text.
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
