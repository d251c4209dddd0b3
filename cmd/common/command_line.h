// What the companion commands (kovrast-pack, kovrast-batch) share of their
// command lines: messages "<command>: <text>" on standard error, usage errors
// followed by the usage line and a pointer to --help, the exit statuses, the
// --help and --version texts, and whole-number option values.
//
// kovrast itself keeps its own fixed interface and uses none of this.
#ifndef KOVRAST_CMD_COMMAND_LINE_H
#define KOVRAST_CMD_COMMAND_LINE_H

#include <string>

namespace cli {

constexpr int EXIT_OK = 0;         // everything done
constexpr int EXIT_BAD_INPUT = 1;  // some input refused, or a file could not be written
constexpr int EXIT_USAGE = 2;      // the command line itself is wrong

struct command {
  const char *name;   // "kovrast-pack"
  const char *usage;  // "usage: kovrast-pack ...\n", one or more lines
  const char *help;   // what --help prints after the usage line
};

// "<name>: <message>" on standard error.
void say(const command &cmd, const std::string &message);

// say(), then the usage line and "Try '<name> --help' for more."; EXIT_USAGE.
int usage_error(const command &cmd, const std::string &message);

// The usage line and the help on standard output; EXIT_OK.
int print_help(const command &cmd);

// "<name> <version>" on standard output; EXIT_OK.
int print_version(const command &cmd);

// A whole decimal number from low to high, nothing else in `text`.
bool parse_int(const char *text, long low, long high, int *value);

}  // namespace cli

#endif
