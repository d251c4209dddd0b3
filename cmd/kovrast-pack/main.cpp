// kovrast-pack [--exact] [--smallest] [--images pcx|png] [--from-sheet] FOLDER OUT.dcc
//
// Turns a folder unpacked by kovrast (report.txt, act1.dat, one image per
// frame, any of them edited) back into a DCC file. Messages go to standard
// error; the exit status is 0 on success, 1 on bad input, 2 on a usage error.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "aseprite_pack_input.h"
#include "atomic_file.h"
#include "dcc_output_names.h"
#include "options.h"
#include "pack_folder.h"

namespace {

int bad_input(const std::string &what) {
  cli::say(pack_command, what);
  return cli::EXIT_BAD_INPUT;
}

// A packing error in kovrast-pack's words; `out` is the file to be written.
std::string message_of(const pack_error &e, const std::string &out) {
  switch (e.fault) {
    case pack_fault::colours:
      return e.text + " (--exact)";
    case pack_fault::choice:
      return e.text + "; --images pcx or --images png picks which kind to read";
    case pack_fault::input:
    case pack_fault::writer:
      return out + ": " + pack_refusal_text(e);
    case pack_fault::memory:
    case pack_fault::loader:
    case pack_fault::output:
      break;
  }
  return e.text;
}

// The refusal of a sprite in kovrast-pack's words: the writer's refusals
// name the place in the sprite's terms.
std::string sprite_message_of(const ase_pack_error &e, const std::string &out) {
  if (e.fault == pack_fault::input || e.fault == pack_fault::writer) return out + ": " + ase_refusal_text(e);
  return message_of(e, out);
}

// What the packing found on the way: images left unread, which of a frame's
// two images it read, a sheet left unread though newer, and what the sheet
// holds outside its cells.
void print_notes(const pack_folder_notes &notes) {
  if (!notes.newer_sheet_frame.empty())
    std::fprintf(stderr,
                 "kovrast-pack: %s: modified after the frame images and differs from them (first at %s); the frame "
                 "images are read (--from-sheet reads the sheet)\n",
                 notes.newer_sheet.c_str(), notes.newer_sheet_frame.c_str());
  else if (!notes.newer_sheet.empty())
    std::fprintf(stderr,
                 "kovrast-pack: %s: modified after the frame images, which are read in its place (--from-sheet reads "
                 "it)\n",
                 notes.newer_sheet.c_str());
  if (notes.outside_pixels > 0)
    std::fprintf(stderr, "kovrast-pack: %s: %lld drawn %s outside every cell of sheet.json, the first at (%d, %d); "
                         "not read\n",
                 notes.sheet.c_str(), static_cast<long long>(notes.outside_pixels),
                 notes.outside_pixels == 1 ? "pixel" : "pixels", notes.first_outside_x, notes.first_outside_y);
  for (const std::string &path : notes.unread)
    std::fprintf(stderr, "kovrast-pack: %s: not the image of a frame of the report; not read\n", path.c_str());
  for (const frame_image_choice &c : notes.choices)
    std::fprintf(stderr, "kovrast-pack: %s: differs from %s; read as the one modified later (--images %s reads the other)\n",
                 c.read.c_str(), c.other_name.c_str(), c.png ? "pcx" : "png");
}

// The reason in an atomic_file message ("can't ... PATH: reason").
std::string reason_of(const std::string &message) {
  const size_t at = message.rfind(": ");
  return at == std::string::npos ? message : message.substr(at + 2);
}

void print_summary(const std::string &out, size_t bytes, const pack_summary &s) {
  std::fprintf(stderr, "kovrast-pack: wrote %s: %zu bytes, %d frames (%d images read)\n", out.c_str(), bytes, s.frames,
               s.images);
  std::fprintf(stderr, "kovrast-pack: cells reduced to 4 colours: %lld of %lld (%lld opaque pixels, %.3f s)\n",
               static_cast<long long>(s.cells_reduced), static_cast<long long>(s.cells),
               static_cast<long long>(s.reduced_pixels), s.reduction_seconds);
  if (s.reduced_pixels > 0) {
    // Per colour component, as PSNR takes it.
    const double mse = static_cast<double>(s.squared_error) / (3.0 * static_cast<double>(s.reduced_pixels));
    const double largest = std::sqrt(static_cast<double>(s.largest_error));
    if (mse > 0)
      std::fprintf(stderr, "kovrast-pack: mean squared error %.2f, PSNR %.1f dB, largest pixel error %.1f\n", mse,
                   10.0 * std::log10(255.0 * 255.0 / mse), largest);
    else
      std::fprintf(stderr, "kovrast-pack: mean squared error 0.00, PSNR infinite, largest pixel error 0.0\n");
  }
  if (s.boxes_grown > 0 || s.nearest_pixels > 0)
    std::fprintf(stderr, "kovrast-pack: frame boxes grown: %d; pixels of colours outside the palette: %lld\n",
                 s.boxes_grown, static_cast<long long>(s.nearest_pixels));
  if (!s.carried_changes.empty()) {
    std::string frames;
    for (const pack_carried_change &c : s.carried_changes)
      frames += (frames.empty() ? "" : ", ") + dcc_frame_image_stem(c.direction, c.frame) + " (" +
                std::to_string(c.pixels) + (c.pixels == 1 ? " pixel)" : " pixels)");
    std::fprintf(stderr,
                 "kovrast-pack: frames changed where a cell of five or more colours no longer matches the one it is "
                 "carried over from (a cell holds four colours unless carried): %s\n",
                 frames.c_str());
  }
  if (s.background_pixels > 0)
    std::fprintf(stderr, "kovrast-pack: pixels of index 0's colour taken as the background in images without alpha: "
                         "%lld\n",
                 static_cast<long long>(s.background_pixels));
}

}  // namespace

int main(int argc, char **argv) {
  pack_command_line line;
  const int status = parse_command_line(argc, argv, &line);
  if (status >= 0) return status;

  // An interrupted run leaves no temporary file beside OUT.dcc.
  remove_temporary_files_on_signals();

  // The output is opened first, so that a path that cannot be written is told
  // before any work; until commit() it is a temporary file beside it.
  atomic_file output(line.out);
  pack_error error;
  if (!output.open(&error)) return bad_input(line.out + ": can't be written: " + reason_of(error.text));

  std::vector<uint8_t> dcc;
  pack_summary summary;
  pack_folder_notes notes;
  std::vector<std::string> sprite_notes;  // of an .aseprite sprite, packed in place of a folder
  if (ase_is_sprite_file(line.folder)) {
    ase_pack_error refused;
    if (!ase_pack_sprite(line.folder, line.options, &dcc, &summary, &sprite_notes, &refused))
      return bad_input(sprite_message_of(refused, line.out));
  } else {
    pack_error refused;
    const bool packed = pack_folder(line.folder, line.options, &dcc, &summary, &notes, &refused);
    print_notes(notes);
    if (!packed) return bad_input(message_of(refused, line.out));
  }
  if (std::fwrite(dcc.data(), 1, dcc.size(), output.stream()) != dcc.size())
    return bad_input(line.out + ": can't be written: " + std::strerror(errno));
  if (!output.commit(&error)) return bad_input(line.out + ": can't be written: " + reason_of(error.text));
  print_summary(line.out, dcc.size(), summary);
  for (const std::string &note : sprite_notes) cli::say(pack_command, note);
  return cli::EXIT_OK;
}
