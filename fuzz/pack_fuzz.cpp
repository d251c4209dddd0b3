// Fuzz target of kovrast-pack's readers: one input is a report, a frame image
// or a frame cell, chosen by its first byte (modulo 4):
//
//   0  the rest is the text of a report, parsed as kovrast-pack parses it and
//      read for what it tells of its run;
//   1  bytes 1 and 2 give a direction box (1 to 64 pixels a side), the rest is
//      a PCX image read at that size as a frame image;
//   2  the same with a PNG image;
//   3  byte 1 gives a cell's width and height (1 to 5 each), the rest its
//      palette indexes, reduced to at most four colours.
//
// Besides what the sanitizers catch, the target checks the readers' contract:
// a refusal always says what and where (a report line from 1, a message that
// starts with the image's path), a report that parses holds the frames and
// optional bytes it announces, an image read has the size asked for, and a
// reduced cell keeps its transparency exactly and holds at most four colours.
// A PCX image is taken only when its pixels all come before the palette at
// its end: a reader that trusted the header would otherwise take the palette
// and whatever follows for pixels.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "colour_reduction.h"
#include "frame_picture.h"
#include "pack_palette.h"
#include "pcx_file.h"
#include "report_parser.h"

namespace {

[[noreturn]] void broken(const char *what, const std::string &detail) {
  fprintf(stderr, "pack_fuzz: %s: %s\n", what, detail.c_str());
  abort();
}

// What the outcome reader tells of the same text: a report read whole holds
// a box for each of its directions; one that is not says where it stopped; an
// error text never ends in a line end; and what kovrast-pack takes is whole
// and tells no failure.
void outcome(const std::string &text, bool packed) {
  report_outcome o;
  parse_report_outcome(text, "", &o);
  if (!o.error_text.empty() && o.error_text.back() == '\n') broken("an error text with its line end", o.error_text);
  if (o.whole && o.report.direction_boxes.size() != o.report.facts.facts.directions)
    broken("a whole report without its direction boxes", "");
  if (!o.whole && (o.problem.line < 1 || o.problem.what.empty()))
    broken("an outcome not whole without its line or reason", o.problem.what);
  if (packed && (!o.whole || !o.error_text.empty())) broken("a report taken for packing that tells a failure", "");
}

void report(const uint8_t *data, size_t size) {
  const std::string text(reinterpret_cast<const char *>(data), size);
  dcc_report r;
  report_problem problem;
  const bool packed = parse_report(text, &r, &problem);
  outcome(text, packed);
  if (!packed) {
    if (problem.line < 1 || problem.what.empty()) broken("a refusal without its line or reason", problem.what);
    return;
  }
  if (r.facts.directions.size() != r.facts.facts.directions) broken("a file without its directions", "");
  for (const pack_direction_input &d : r.facts.directions) {
    if (static_cast<int64_t>(d.frames.size()) != r.facts.facts.frames_per_dir)
      broken("a direction without its frames", "");
    for (const dcc_enc_frame &f : d.frames)
      if (f.optional.size() != f.optional_bytes) broken("a frame without its optional bytes", "");
  }
}

// A PCX image that the reader takes holds its pixels before its palette, the
// file's last 768 bytes: with every byte of the palette changed, the reader
// still takes the file and gives the same pixels. A reader that trusted the
// header where the run-length data end early would take palette bytes for
// pixels, and they would change. (The reader's own walk of the runs is not
// repeated here: that would check it against itself.)
void pcx_pixels_precede_palette(const uint8_t *file, size_t size) {
  constexpr size_t palette_bytes = 768;
  indexed_image first, second;
  palette8 palette6;
  pack_error error;
  if (!read_pcx_memory(file, size, "image.pcx", &first, &palette6, &error)) return;
  if (size < palette_bytes) broken("a PCX image taken without its palette", std::to_string(size));
  std::vector<uint8_t> other(file, file + size);
  for (size_t i = size - palette_bytes; i < size; ++i) other[i] = static_cast<uint8_t>(~other[i]);
  if (!read_pcx_memory(other.data(), other.size(), "image.pcx", &second, &palette6, &error))
    broken("a PCX image refused once only its palette changed", error.text);
  if (second.width != first.width || second.height != first.height || second.pixels != first.pixels)
    broken("a PCX image whose pixels change with its palette", "image.pcx");
}

void image(const uint8_t *data, size_t size, bool png) {
  if (size < 2) return;
  const int32_t width = 1 + data[0] % 64, height = 1 + data[1] % 64;
  const std::string path = png ? "image.png" : "image.pcx";
  static const palette8 palette = fuzz_palette();
  frame_picture picture;
  pack_error error;
  if (read_frame_picture(data + 2, size - 2, path, png ? image_kind::png : image_kind::pcx, width, height, palette,
                         &picture, &error)) {
    if (picture.image.width != width || picture.image.height != height ||
        picture.image.pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height))
      broken("an image of another size", path);
  } else if (error.text.compare(0, path.size() + 2, path + ": ") != 0) {
    broken("a refusal that does not name the image", error.text);
  }
  if (!png) pcx_pixels_precede_palette(data + 2, size - 2);
}

void cell(const uint8_t *data, size_t size) {
  if (size < 1) return;
  const int w = 1 + data[0] % 5, h = 1 + (data[0] / 5) % 5, n = w * h;
  if (size - 1 < static_cast<size_t>(n)) return;
  static const colour_reducer reducer(fuzz_palette());
  uint8_t out[REDUCTION_MAX_PIXELS];
  const reduction_error e = reducer.reduce(data + 1, n, out);
  int opaque = 0;
  for (int i = 0; i < n; ++i) {
    if ((data[1 + i] == 0) != (out[i] == 0)) broken("transparency changed", std::to_string(i));
    opaque += out[i] != 0;
  }
  if (colour_reducer::count_colours(out, n) > 4) broken("more than four colours", "");
  if (colour_reducer::count_colours(data + 1, n) > 4 ? e.opaque_pixels != opaque : e.squared != 0)
    broken("an error told otherwise", "");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  switch (data[0] % 4) {
    case 0: report(data + 1, size - 1); break;
    case 1: image(data + 1, size - 1, false); break;
    case 2: image(data + 1, size - 1, true); break;
    default: cell(data + 1, size - 1); break;
  }
  return 0;
}
