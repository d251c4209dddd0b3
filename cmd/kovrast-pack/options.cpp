#include "options.h"

#include <getopt.h>

#include <vector>

const cli::command pack_command = {
    "kovrast-pack",
    "usage: kovrast-pack [--exact] [--smallest] [--images pcx|png] FOLDER OUT.dcc\n",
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
    "In place of FOLDER, an .aseprite sprite (as kovrast-batch --aseprite writes\n"
    "it, edited or not, or drawn from scratch) is packed from its own facts,\n"
    "palette, visible layers and tags, one direction a tag.\n"
    "\n"
    "  --exact           refuse a cell of more than four colours instead\n"
    "  --smallest        choose the smallest width codes and compression flags\n"
    "  --images pcx|png  where a frame has both a PCX and a PNG image, read this\n"
    "                    kind (else the one modified later, where they differ)\n"
    "  --help            print this help and exit\n"
    "  --version         print the version and exit\n"
    "\n"
    "Options may come before or after the operands; '--' ends them.\n"
    "Exit status: 0 on success, 1 on bad input, 2 on a usage error.\n",
};

namespace {

enum option_code { opt_exact = 256, opt_smallest, opt_images, opt_help, opt_version };

const option long_options[] = {
    {"exact", no_argument, nullptr, opt_exact},
    {"smallest", no_argument, nullptr, opt_smallest},
    {"images", required_argument, nullptr, opt_images},
    {"help", no_argument, nullptr, opt_help},
    {"version", no_argument, nullptr, opt_version},
    {nullptr, 0, nullptr, 0},
};

}  // namespace

int parse_command_line(int argc, char **argv, pack_command_line *line) {
  // Leading ':' : missing values come back as ':', and getopt itself prints
  // nothing; the messages are the command's own.
  opterr = 0;
  optind = 1;
  for (;;) {
    optopt = 0;
    const int code = getopt_long(argc, argv, ":", long_options, nullptr);
    if (code == -1) break;
    switch (code) {
      case opt_exact: line->options.exact = true; break;
      case opt_smallest: line->options.smallest = true; break;
      case opt_images: {
        const std::string kind = optarg;
        if (kind == "pcx")
          line->options.images = image_kind::pcx;
        else if (kind == "png")
          line->options.images = image_kind::png;
        else
          return cli::usage_error(pack_command, "--images takes pcx or png, not '" + kind + "'");
        break;
      }
      case opt_help: return cli::print_help(pack_command);
      case opt_version: return cli::print_version(pack_command);
      case ':': return cli::usage_error(pack_command, "--images needs pcx or png");
      default:
        // '?': a long option given a value it does not take (optopt is its
        // code), an unknown short option (optopt is its letter), or an
        // unknown long one (as given, which getopt_long has just stepped over).
        for (const option &o : long_options)
          if (o.name && optopt == o.val)
            return cli::usage_error(pack_command, std::string("--") + o.name + " takes no value");
        return cli::usage_error(pack_command, "unknown option '" +
                                                  (optopt != 0 ? std::string("-") + static_cast<char>(optopt)
                                                               : std::string(argv[optind - 1])) +
                                                  "'");
    }
  }
  std::vector<std::string> operands(argv + optind, argv + argc);
  if (operands.size() != 2)
    return cli::usage_error(pack_command, operands.size() < 2 ? "FOLDER and OUT.dcc are needed" : "too many operands");
  line->folder = operands[0];
  line->out = operands[1];
  return -1;
}
