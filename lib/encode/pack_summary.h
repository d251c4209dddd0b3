// What packing did: the frames and images packed, the cells reduced and the
// error that cost, and what the reader of the images counted.
#ifndef KOVRAST_ENCODE_PACK_SUMMARY_H
#define KOVRAST_ENCODE_PACK_SUMMARY_H

#include <cstdint>
#include <vector>

// A frame whose cells of more than DCC_CELL_COLOURS colours, at the place
// where the decoder carries a cell over from the one last drawn in its buffer
// cell, no longer match what they would carry, in the frames as given (an
// edit changed one of the two: of an earlier frame, or of this one), and were
// reduced: the format holds such a cell only by carrying it. `pixels` of the
// frame changed so.
struct pack_carried_change {
  int direction = 0, frame = 0;
  int64_t pixels = 0;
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
  std::vector<pack_carried_change> carried_changes;  // by direction, then frame
  double reduction_seconds = 0;    // spent choosing the colours of reduced cells
};

// Adds the counts of `from` to *to.
void pack_add(pack_summary *to, const pack_summary &from);

#endif
