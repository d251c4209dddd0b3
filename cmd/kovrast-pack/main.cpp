// kovrast-pack [--exact] [--smallest] [--images pcx|png] FOLDER OUT.dcc
//
// Turns a folder unpacked by kovrast (report.txt, act1.dat, one image per
// frame, any of them edited) back into a DCC file. Messages go to standard
// error; the exit status is 0 on success, 1 on bad input, 2 on a usage error.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "atomic_file.h"
#include "pack_folder.h"

namespace {

const char *const usage_line = "usage: kovrast-pack [--exact] [--smallest] [--images pcx|png] FOLDER OUT.dcc\n";

const char *const help_text =
    "Packs a folder unpacked by kovrast back into a DCC file.\n"
    "\n"
    "FOLDER holds what kovrast leaves in its working directory: report.txt (its\n"
    "standard output), act1.dat (the palette) and one image per frame,\n"
    "dNN-fNNN.pcx as kovrast writes it, or dNN-fNNN.png, either of them edited.\n"
    "Header fields and frame boxes come from the report; a box grows where an\n"
    "edit painted outside it. A frame cell of more than four colours is reduced\n"
    "to four with the least squared RGB error found. OUT.dcc appears whole or\n"
    "not at all; a summary is printed on standard error.\n"
    "\n"
    "  --exact           refuse a cell of more than four colours instead\n"
    "  --smallest        choose the smallest width codes and compression flags\n"
    "  --images pcx|png  where a frame has both a PCX and a PNG image, read this\n"
    "                    kind (else both are read and must give one picture)\n"
    "  --help            print this help and exit\n"
    "  --version         print the version and exit\n"
    "\n"
    "Exit status: 0 on success, 1 on bad input, 2 on a usage error.\n";

int usage_error(const std::string &what) {
  std::fprintf(stderr, "kovrast-pack: %s\n%sTry 'kovrast-pack --help' for more.\n", what.c_str(), usage_line);
  return 2;
}

int bad_input(const std::string &what) {
  std::fprintf(stderr, "kovrast-pack: %s\n", what.c_str());
  return 1;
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
}

}  // namespace

int main(int argc, char **argv) {
  pack_folder_options options;
  std::vector<std::string> operands;
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (options_done || arg.empty() || arg[0] != '-' || arg == "-") {
      operands.push_back(arg);
      options_done = true;  // options come before the operands
      continue;
    }
    if (arg == "--") {
      options_done = true;
    } else if (arg == "--help") {
      std::fputs(usage_line, stdout);
      std::fputs(help_text, stdout);
      return 0;
    } else if (arg == "--version") {
      std::printf("kovrast-pack %s\n", KOVRAST_VERSION);
      return 0;
    } else if (arg == "--exact") {
      options.exact = true;
    } else if (arg == "--smallest") {
      options.smallest = true;
    } else if (arg == "--images" || arg.compare(0, 9, "--images=") == 0) {
      std::string kind;
      if (arg == "--images") {
        if (i + 1 >= argc) return usage_error("--images needs pcx or png");
        kind = argv[++i];
      } else {
        kind = arg.substr(9);
      }
      if (kind == "pcx")
        options.images = image_kind::pcx;
      else if (kind == "png")
        options.images = image_kind::png;
      else
        return usage_error("--images takes pcx or png, not '" + kind + "'");
    } else {
      return usage_error("unknown option '" + arg + "'");
    }
  }
  if (operands.size() != 2)
    return usage_error(operands.size() < 2 ? "FOLDER and OUT.dcc are needed" : "too many operands");
  const std::string &folder = operands[0], &out = operands[1];

  // The output is opened first, so that a path that cannot be written is told
  // before any work; until commit() it is a temporary file beside it.
  atomic_file output(out);
  std::string error;
  if (!output.open(&error)) return bad_input(out + ": can't be written: " + reason_of(error));

  std::vector<uint8_t> dcc;
  pack_summary summary;
  if (!pack_folder(folder, options, out, &dcc, &summary, &error)) return bad_input(error);
  if (std::fwrite(dcc.data(), 1, dcc.size(), output.stream()) != dcc.size())
    return bad_input(out + ": can't be written: " + std::strerror(errno));
  if (!output.commit(&error)) return bad_input(out + ": can't be written: " + reason_of(error));
  print_summary(out, dcc.size(), summary);
  return 0;
}
