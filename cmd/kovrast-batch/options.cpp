/*
 * Turns the command line into an `options` value in two stages. While arguments are read,
 * take_option gets each option found in batch_options, checks its value and stores it; operands go
 * to `inputs`. parse_options then checks what only the whole line can show, and derives the frame
 * delay and the number of jobs. Both stages return -1 to go on and an exit status to end, which
 * for a refused value comes from usage_error.
 */
#include "options.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>

#include "shown_names.h"

namespace {

// Kept by hand, like the help below: a new option needs an id, a row in batch_options, a case in
// take_option and a mention in both texts.
const char usage_line[] =
    "usage: kovrast-batch [-j N] [--palette FILE] [--png] [--sheet] [--gif] [--aseprite] [--index] [--delay MS]\n"
    "                     [--padding N] [--extrude N] [--max-size N] [--godot] [--timeout S]\n"
    "                     [--force | --update] [--sync] [--json] [-q] [--kovrast PATH] -o OUTDIR INPUT...\n";

// The defaults quoted here are plain text, so a change to DEFAULT_TIMEOUT_SECONDS (60) or
// DEFAULT_DELAY_MS (100) has to be repeated in it.
const char help_text[] =
    "\n"
    "Converts DCC files with kovrast, each in its own folder OUTDIR/<path below its INPUT folder,\n"
    "without the extension>/, several at once. A folder INPUT is searched at every depth for files\n"
    "ending in .dcc in any case.\n"
    "\n"
    "  -o, --output OUTDIR  where the output folders go (created if needed)\n"
    "  -j, --jobs N         files converted at once (default: the number of cores); under make -jN,\n"
    "                       no more than make's jobserver gives\n"
    "      --palette FILE   the palette, copied into every folder as act1.dat (default: ./act1.dat)\n"
    "      --png            each frame as dDD-fFFF.png, indexed, index 0 transparent\n"
    "      --sheet          sheet.png: every frame trimmed, rows by direction; sheet.json and\n"
    "                       sheet-aseprite.json: where each lies\n"
    "      --padding N      clear pixels between and around the sheet's cells (default: 1)\n"
    "      --extrude N      each cell's edge pixels repeated N times outward (default: 0)\n"
    "      --max-size N     the widest and highest page of the sheet (default: 4096)\n"
    "      --godot          sprite_frames.tres (Godot 3) and sprite_frames_4.tres (Godot 4): the sheet\n"
    "                       as SpriteFrames, one animation per direction (implies --sheet)\n"
    "      --gif            dDD.gif: one looping animation per direction\n"
    "      --aseprite       animation.aseprite: the whole file for the editor, one tag per direction;\n"
    "                       kovrast-pack packs it back\n"
    "      --index          OUTDIR/index.html and index.json: every file of OUTDIR (implies --sheet)\n"
    "      --delay MS       frame time of the GIFs (by tens), sheet.json and animation.aseprite, in ms\n"
    "                       (default: 100)\n"
    "      --timeout S      time limit per file in seconds, 0 for none (default: 60)\n"
    "      --force          replace the output of earlier runs\n"
    "      --update         convert only the files whose folder is missing, failed, or older than the\n"
    "                       file or the palette, replacing its output; leave the others as they are\n"
    "      --sync           flush the output to the disk before ending (one syncfs)\n"
    "      --json           the summary as one JSON object\n"
    "  -q, --quiet          no progress line\n"
    "      --kovrast PATH   run this kovrast program for each file (default: the conversion built in)\n"
    "      --help           this help\n"
    "      --version        the version\n"
    "\n"
    "Exit status: 0 every file converted (or up to date), 1 some file failed, 2 usage error.\n";

}  // namespace

// A const at namespace scope is private to its file unless declared extern first; the declaration
// in options.h is what lets other files link to this one.
const cli::command batch_command = {"kovrast-batch", usage_line, help_text};

// Escaping happens here and in usage_error, so callers can put a raw argument into a message, as
// take_option does with `value`.
void say(const std::string &message) { cli::say(batch_command, shown_text(message)); }
int usage_error(const std::string &message) { return cli::usage_error(batch_command, shown_text(message)); }

namespace {

using cli::parse_int;

// The affinity mask comes first because it counts the processors this process may use: pinned to 4
// of 64, it gives 4 jobs, not 64.
int available_cores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
  // Reached when the mask can't be read, for instance on a machine with more processors than
  // cpu_set_t holds. sysconf gives -1 when it doesn't know, which becomes one job.
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<int>(std::min<long>(n, MAX_JOBS)) : 1;
}

// The ids only tie a row of batch_options to its case in take_option, so their order is free.
enum option_id {
  OUTPUT, JOBS, QUIET, PALETTE, PNG, SHEET, GIF, ASEPRITE, DELAY, TIMEOUT, FORCE, UPDATE, KOVRAST, SYNC, INDEX, JSON,
  PADDING, EXTRUDE, MAX_SIZE, GODOT
};

// Each row holds the id, the long name, the short letter (0 for none) and, for an option that
// takes a value, the words for it; nullptr marks a plain switch.
const std::vector<cli::option> batch_options = {
    {OUTPUT, "output", 'o', "a value"},   {JOBS, "jobs", 'j', "a value"},
    {QUIET, "quiet", 'q', nullptr},       {PALETTE, "palette", 0, "a value"},
    {PNG, "png", 0, nullptr},             {SHEET, "sheet", 0, nullptr},
    {GIF, "gif", 0, nullptr},             {DELAY, "delay", 0, "a value"},
    {TIMEOUT, "timeout", 0, "a value"},   {FORCE, "force", 0, nullptr},
    {KOVRAST, "kovrast", 0, "a value"},   {SYNC, "sync", 0, nullptr},
    {INDEX, "index", 0, nullptr},         {JSON, "json", 0, nullptr},
    {ASEPRITE, "aseprite", 0, nullptr},   {UPDATE, "update", 0, nullptr},
    {PADDING, "padding", 0, "a value"},   {EXTRUDE, "extrude", 0, "a value"},
    {MAX_SIZE, "max-size", 0, "a value"}, {GODOT, "godot", 0, nullptr},
};

// One option and its value into *o: -1 to go on, else the exit status.
int take_option(const cli::option &option, const std::string &value, options *o) {
  // There is no default case: an id without a case of its own would be accepted and do nothing.
  switch (option.id) {
    case OUTPUT: o->out_dir = value; break;
    case JOBS:
      // 0 is refused here, which leaves it free to mean "not given" when parse_options fills in
      // the default.
      if (!parse_int(value.c_str(), 1, MAX_JOBS, &o->jobs))
        return usage_error("-j takes a number of files from 1 to " + std::to_string(MAX_JOBS) + ", not '" + value +
                           "'");
      break;
    case QUIET: o->quiet = true; break;
    // The flag tells a palette that was asked for from the default name, even when both are
    // spelled the same; main words its error for a missing default by it.
    case PALETTE: o->palette = value, o->palette_given = true; break;
    case PNG: o->exports.png = true; break;
    case SHEET: o->exports.sheet = true; break;
    case GIF: o->exports.gif = true; break;
    case ASEPRITE: o->exports.aseprite = true; break;
    // Switches are only ever set to true, so --godot and --sheet can come in either order.
    case GODOT: o->exports.godot = o->exports.sheet = true; break;
    case DELAY:
      // The lower bound of 10 ms keeps the delay in hundredths of a second at 1 or more once
      // parse_options has rounded it.
      if (!parse_int(value.c_str(), 10, MAX_DELAY_MS, &o->delay_ms))
        return usage_error("--delay takes milliseconds from 10 to " + std::to_string(MAX_DELAY_MS) + ", not '" +
                           value + "'");
      break;
    case PADDING:
    case EXTRUDE: {
      // One case serves both options, since they share a range; the reference picks the field to
      // fill. The number is parsed into a local, so the field changes only once the value is
      // accepted.
      int32_t &n = option.id == PADDING ? o->exports.spacing.padding : o->exports.spacing.extrude;
      int parsed = 0;
      if (!parse_int(value.c_str(), 0, EXPORT_MAX_SPACING, &parsed))
        return usage_error(std::string(option.id == PADDING ? "--padding" : "--extrude") + " takes pixels from 0 to " +
                           std::to_string(EXPORT_MAX_SPACING) + ", not '" + value + "'");
      n = parsed;
      break;
    }
    case MAX_SIZE:
      if (!parse_int(value.c_str(), EXPORT_MIN_SHEET_SIZE, EXPORT_MAX_SHEET_SIZE, &o->exports.spacing.max_size))
        return usage_error("--max-size takes pixels from " + std::to_string(EXPORT_MIN_SHEET_SIZE) + " to " +
                           std::to_string(EXPORT_MAX_SHEET_SIZE) + ", not '" + value + "'");
      break;
    case TIMEOUT:
      // 0 is in range because it means no limit; the upper bound is a week, 604800 seconds.
      if (!parse_int(value.c_str(), 0, MAX_TIMEOUT_SECONDS, &o->timeout))
        return usage_error("--timeout takes seconds from 0 (none) to " + std::to_string(MAX_TIMEOUT_SECONDS) +
                           ", not '" + value + "'");
      break;
    case FORCE: o->force = true; break;
    case UPDATE: o->update = true; break;
    case SYNC: o->sync = true; break;
    // The index needs every file's sheet, so it switches the sheet on as well.
    case INDEX: o->index = o->exports.sheet = true; break;
    case JSON: o->json = true; break;
    case KOVRAST: o->kovrast = value; break;
  }
  return -1;
}

}  // namespace

int parse_options(int argc, char **argv, options *o) {
  // The lambda holds the pointer `o`, so every option is written straight into the caller's
  // struct, and what was stored before an error stays there.
  const int status = cli::read_command_line(
      batch_command, batch_options, argc, argv,
      [o](const cli::option &option, const std::string &value) { return take_option(option, value, o); },
      &o->inputs);
  if (status >= 0) return status;
  if (o->out_dir.empty()) return usage_error("no output folder (give -o OUTDIR)");
  if (o->inputs.empty()) return usage_error("no INPUT: give DCC files or folders");
  // Tested once all is read, so the two clash in whichever order they were given.
  if (o->force && o->update)
    return usage_error("--force and --update: give one (--update replaces what is out of date)");
  // Rounded to the nearest hundredth of a second, halves up: 14 ms gives 1, 15 gives 2, 100 gives
  // 10. The largest delay, GIF_MAX_DELAY_CS * 10, comes back as exactly GIF_MAX_DELAY_CS. The
  // milliseconds are passed on unrounded beside it.
  o->exports.delay_cs = (o->delay_ms + 5) / 10;
  o->exports.delay_ms = o->delay_ms;
  // Only the default is settled here; main may still lower the number to what the open file limit
  // allows.
  if (o->jobs == 0) o->jobs = available_cores();
  return -1;
}

