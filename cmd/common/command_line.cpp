#include "command_line.h"

#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace cli {

namespace {

// getopt_long's codes for the table's options: past every character.
constexpr int FIRST_CODE = 256;
enum : int { HELP_CODE = FIRST_CODE - 2, VERSION_CODE = FIRST_CODE - 1 };

}  // namespace

int read_command_line(const command &cmd, const std::vector<option> &options, int argc, char **argv,
                      const option_handler &handle, std::vector<std::string> *operands) {
  std::vector<::option> longs;
  // A leading ':': a missing value comes back as ':', and getopt itself
  // prints nothing; the messages are the command's own.
  std::string shorts = ":";
  for (size_t i = 0; i < options.size(); ++i) {
    const option &o = options[i];
    const int code = FIRST_CODE + static_cast<int>(i);
    longs.push_back({o.name, o.value ? required_argument : no_argument, nullptr, code});
    if (o.letter) shorts += std::string(1, o.letter) + (o.value ? ":" : "");
  }
  longs.push_back({"help", no_argument, nullptr, HELP_CODE});
  longs.push_back({"version", no_argument, nullptr, VERSION_CODE});
  longs.push_back({nullptr, 0, nullptr, 0});

  // The option that a code or a letter names.
  const auto named = [&](int code) -> const option * {
    if (code >= FIRST_CODE && code < FIRST_CODE + static_cast<int>(options.size()))
      return &options[static_cast<size_t>(code - FIRST_CODE)];
    for (const option &o : options)
      if (o.letter && o.letter == code) return &o;
    return nullptr;
  };
  // How the user wrote it: "--name", or "-x" within a cluster of letters.
  const auto as_given = [&](const option &o) {
    const char *arg = optind - 1 < argc ? argv[optind - 1] : "";
    return o.letter && strncmp(arg, "--", 2) != 0 ? std::string("-") + o.letter : std::string("--") + o.name;
  };

  opterr = 0;
  optind = 1;
  for (;;) {
    optopt = 0;
    const int code = getopt_long(argc, argv, shorts.c_str(), longs.data(), nullptr);
    if (code == -1) break;
    if (code == HELP_CODE) return print_help(cmd);
    if (code == VERSION_CODE) return print_version(cmd);
    if (code == ':') {
      const option *o = named(optopt);
      return usage_error(cmd, (o ? as_given(*o) + " needs " + o->value : std::string("an option needs a value")));
    }
    if (code == '?') {
      // A long option given a value it does not take (optopt is its code),
      // an unknown letter (optopt is it), or an unknown long option (as
      // given, which getopt_long has just stepped over).
      if (optopt >= FIRST_CODE - 2) {
        const char *name = optopt == HELP_CODE ? "help" : optopt == VERSION_CODE ? "version" : named(optopt)->name;
        return usage_error(cmd, std::string("--") + name + " takes no value");
      }
      const std::string given = optopt != 0 ? std::string("-") + static_cast<char>(optopt) : argv[optind - 1];
      return usage_error(cmd, "unknown option " + (cmd.quotes_unknown_option ? "'" + given + "'" : given));
    }
    const option *o = named(code);
    const int status = handle(*o, o->value ? optarg : "");
    if (status >= 0) return status;
  }
  operands->assign(argv + optind, argv + argc);
  return -1;
}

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
