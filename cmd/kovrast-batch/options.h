// kovrast-batch's command line: its options, read as every companion command
// reads them (command_line.h), its help, and its messages.
#ifndef KOVRAST_BATCH_OPTIONS_H
#define KOVRAST_BATCH_OPTIONS_H

#include <string>
#include <vector>

#include "command_line.h"
#include "dcc_output_names.h"
#include "exports.h"
#include "gif_file.h"

extern const cli::command batch_command;

constexpr int MAX_JOBS = 1024;
constexpr int DEFAULT_TIMEOUT_SECONDS = 60;
constexpr int MAX_TIMEOUT_SECONDS = 7 * 24 * 3600;
constexpr int DEFAULT_DELAY_MS = 100;
constexpr int MAX_DELAY_MS = GIF_MAX_DELAY_CS * 10;


struct options {
  std::string out_dir, palette = DCC_PALETTE_FILE_NAME, kovrast;
  bool palette_given = false, force = false, quiet = false, sync = false, index = false, json = false;
  int jobs = 0, timeout = DEFAULT_TIMEOUT_SECONDS, delay_ms = DEFAULT_DELAY_MS;
  export_choice exports;
  std::vector<std::string> inputs;
};

// Reads the command line into *o. -1 when the command is to go on; an exit
// status otherwise (after --help or --version, or a usage error told).
int parse_options(int argc, char **argv, options *o);

// "kovrast-batch: <message>" on standard error, and the same followed by the
// usage (cli::EXIT_USAGE returned). No control character of a name reaches
// the terminal: names are quoted as ls quotes them where they are put in,
// whatever else holds one is escaped.
void say(const std::string &message);
int usage_error(const std::string &message);

#endif
