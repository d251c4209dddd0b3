/*
 * Turns the argument list into a pack_command_line for main() and holds the help text. The shared
 * reader in cli walks the arguments against option_table and hands each option to take_option(),
 * which writes into the options, while the operands gather in a vector. Checks that need the whole
 * line wait until the reader has returned, so the order of the arguments does not matter to them.
 * A status of -1 means go on, and any status from 0 up is the exit status of the program.
 */
#include "options.h"

#include <vector>

const cli::command pack_command = {
    "kovrast-pack",
    "usage: kovrast-pack [--exact] [--smallest] [--images pcx|png] [--from-sheet] FOLDER OUT.dcc\n",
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
    "The frames may instead come from sheet.png and sheet.json, as kovrast-batch\n"
    "--sheet writes them, sheet.png edited: each frame cut from its cell and put\n"
    "back at its place in the direction box. The sheet is read with --from-sheet,\n"
    "or where FOLDER holds sheet.json and no frame image; else the frame images\n"
    "are read, with a warning when sheet.png was modified after them.\n"
    "\n"
    "In place of FOLDER, an .aseprite sprite (as kovrast-batch --aseprite writes\n"
    "it, edited or not, or drawn from scratch) is packed from its own facts,\n"
    "palette, visible layers and tags, one direction a tag.\n"
    "\n"
    "  --exact           refuse a cell of more than four colours instead\n"
    "  --smallest        choose the smallest width codes and compression flags\n"
    "  --images pcx|png  where a frame has both a PCX and a PNG image, read this\n"
    "                    kind (else the one modified later, where they differ)\n"
    "  --from-sheet      read the frames from sheet.png and sheet.json, not from\n"
    "                    the frame images\n"
    "  --help            print this help and exit\n"
    "  --version         print the version and exit\n"
    "\n"
    "Options may come before or after the operands; '--' ends them.\n"
    "Exit status: 0 on success, 1 on bad input, 2 on a usage error.\n",
    true,  // "unknown option '--fast'", in quotes
};

namespace {

// These ids tie the rows of option_table to the cases of take_option(); a new option needs an
// entry in all three places.
enum option_id { EXACT, SMALLEST, IMAGES, FROM_SHEET };

const std::vector<cli::option> option_table = {
    {EXACT, "exact", 0, nullptr},
    {SMALLEST, "smallest", 0, nullptr},
    {IMAGES, "images", 0, "pcx or png"},
    {FROM_SHEET, "from-sheet", 0, nullptr},
};

// Stores one option in *options. Only --images looks at value; the other three just set a flag, so
// repeating them changes nothing.
int take_option(const cli::option &option, const std::string &value, pack_folder_options *options) {
  switch (option.id) {
    case EXACT: options->exact = true; break;
    case SMALLEST: options->smallest = true; break;
    case FROM_SHEET: options->from_sheet = true; break;
    case IMAGES:
      // The match is exact, so "PCX" is a usage error. A later --images overwrites an earlier one.
      if (value == "pcx")
        options->images = image_kind::pcx;
      else if (value == "png")
        options->images = image_kind::png;
      else
        return cli::usage_error(pack_command, "--images takes pcx or png, not '" + value + "'");
      break;
  }
  // Not 0, which would count as an exit status.
  return -1;
}

}  // namespace

int parse_command_line(int argc, char **argv, pack_command_line *line) {
  std::vector<std::string> operands;
  const int status = cli::read_command_line(
      pack_command, option_table, argc, argv,
      [line](const cli::option &option, const std::string &value) { return take_option(option, value, &line->options); },
      &operands);
  if (status >= 0) return status;
  // One operand gives the first message, three give the second.
  if (operands.size() != 2)
    return cli::usage_error(pack_command, operands.size() < 2 ? "FOLDER and OUT.dcc are needed" : "too many operands");
  // Compared with any because take_option() stores only pcx or png, so another value shows that
  // --images was given.
  if (line->options.from_sheet && line->options.images != image_kind::any)
    return cli::usage_error(pack_command, "--images picks among frame images, which --from-sheet does not read");
  // Set only once every check has passed; options, by contrast, may already be changed when a
  // usage error is returned. The first operand may also name a sprite, which main() tells apart.
  line->folder = operands[0];
  line->out = operands[1];
  return -1;
}
