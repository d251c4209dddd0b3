// kovrast-pack's command line: its options, read as every companion command
// reads them (command_line.h), and its help.
#ifndef KOVRAST_PACK_OPTIONS_H
#define KOVRAST_PACK_OPTIONS_H

#include <string>

#include "command_line.h"
#include "pack_folder.h"

extern const cli::command pack_command;

struct pack_command_line {
  pack_folder_options options;
  std::string folder, out;
};

// Reads the command line. -1 when the command is to go on with *line; an
// exit status otherwise (after --help or --version, or a usage error told).
int parse_command_line(int argc, char **argv, pack_command_line *line);

#endif
