// What the companion commands (kovrast-pack, kovrast-batch) share of their
// command lines: one reader of options from a table (getopt_long's GNU
// conventions: options anywhere among the operands, "--" ends them, long
// names abbreviated to any unique start, values as "--name VALUE",
// "--name=VALUE", "-x VALUE" or "-xVALUE"), messages "<command>: <text>" on
// standard error, usage errors followed by the usage line and a pointer to
// --help, the exit statuses, the --help and --version texts, and
// whole-number option values.
//
// kovrast itself keeps its own fixed interface and uses none of this.
#ifndef KOVRAST_COMMON_COMMAND_LINE_H
#define KOVRAST_COMMON_COMMAND_LINE_H

#include <functional>
#include <string>
#include <vector>

namespace cli {

constexpr int EXIT_OK = 0;         // everything done
constexpr int EXIT_BAD_INPUT = 1;  // some input refused, or a file could not be written
constexpr int EXIT_USAGE = 2;      // the command line itself is wrong

struct command {
  const char *name;   // "kovrast-pack"
  const char *usage;  // "usage: kovrast-pack ...\n", one or more lines
  const char *help;   // what --help prints after the usage line
  // An unknown option named in quotes ("unknown option '--fast'"), as
  // kovrast-pack has always written it; kovrast-batch writes it bare.
  bool quotes_unknown_option = false;
};

// One option of a command. --help and --version are every command's and are
// not in its table.
struct option {
  int id;             // what the command knows it by
  const char *name;   // the long name, "jobs"
  char letter;        // the short one, 'j'; 0 when none
  const char *value;  // what it takes, for "--images needs pcx or png"; nullptr when it takes none
};

// Called for each option of the command line in order, with its value (""
// for one that takes none): -1 to go on, else the exit status to end with.
using option_handler = std::function<int(const option &, const std::string &value)>;

// Reads the command line: each option to `handle`, the operands (in order) to
// *operands. -1 when the command is to go on; otherwise the exit status: after
// --help or --version, or after a usage error told ("unknown option --x",
// "--png takes no value", "-o needs a value"), or the handler's.
int read_command_line(const command &cmd, const std::vector<option> &options, int argc, char **argv,
                      const option_handler &handle, std::vector<std::string> *operands);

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
