/*
 * Prints the commands' messages, help and version, and returns the matching exit status so that a
 * caller can pass it straight on.
 */
#include "command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace cli {

void say(const command &cmd, const std::string &message) {
  std::fprintf(stderr, "%s: %s\n", cmd.name, message.c_str());
}

int usage_error(const command &cmd, const std::string &message) {
  say(cmd, message);
  std::fprintf(stderr, "%sTry '%s --help' for more.\n", cmd.usage, cmd.name);
  return EXIT_USAGE;
}

int print_help(const command &cmd) {
  std::fputs(cmd.usage, stdout);
  std::fputs(cmd.help, stdout);
  return EXIT_OK;
}

int print_version(const command &cmd) {
  std::printf("%s %s\n", cmd.name, KOVRAST_VERSION);
  return EXIT_OK;
}

bool parse_int(const char *text, long low, long high, int *value) {
  // strtol reports overflow through errno and doesn't clear it on success.
  errno = 0;
  char *end = nullptr;
  const long v = std::strtol(text, &end, 10);
  // No digits leave end at text, and a tail as in "12x" leaves it short of the terminator; *value
  // then stays untouched.
  if (errno != 0 || end == text || *end != '\0' || v < low || v > high) return false;
  *value = static_cast<int>(v);
  return true;
}

}  // namespace cli
