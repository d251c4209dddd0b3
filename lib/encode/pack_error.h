// The one shape of an error of the packing libraries (lib/encode's packing,
// lib/unpacked, and lib/imageio's images and files): where it is (direction,
// frame), what kind of failure it is, so that a caller can tell it in its own
// terms, and the text, without the place and without a line end. The texts
// name no command and no option: the commands and the Python module make
// their sentences from the kind.
#ifndef KOVRAST_ENCODE_PACK_ERROR_H
#define KOVRAST_ENCODE_PACK_ERROR_H

#include <string>
#include <utility>

enum class pack_fault {
  input,    // the input contradicts itself or passes what a DCC file or the decoder holds
  colours,  // with `exact`: a cell that no way of drawing it keeps as it is
  writer,   // what the images make is more than the format holds (pixel-buffer entries, stream sizes)
  memory,   // an allocation failed
  loader,   // an image or an input file could not be had; `text` is the reader's own message, naming the file
  choice,   // of a frame's two images that differ, neither was modified later (which to read is the caller's to say)
  output,   // a file could not be written; `text` names it
};

struct pack_error {
  int direction = -1, frame = -1;  // -1: not of one direction (frame)
  std::string text;
  pack_fault fault = pack_fault::input;
};

// An error of no one direction or frame.
inline pack_error make_pack_error(pack_fault fault, std::string text) {
  pack_error e;
  e.text = std::move(text);
  e.fault = fault;
  return e;
}

// The refusal of an input or writer error in words: "the writer refuses
// direction D, frame F: text", "the writer refuses direction D, text" or,
// for the file as a whole, "the writer refuses the animation: text".
inline std::string pack_refusal_text(const pack_error &e) {
  if (e.direction < 0) return "the writer refuses the animation: " + e.text;
  return "the writer refuses direction " + std::to_string(e.direction) + ", " +
         (e.frame >= 0 ? "frame " + std::to_string(e.frame) + ": " : std::string()) + e.text;
}

#endif
