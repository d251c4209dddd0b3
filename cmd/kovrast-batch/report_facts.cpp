#include "report_facts.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "dcc_report_lines.h"
#include "input_file.h"
#include "report_parser.h"

namespace {

// The lines are told apart by their exact starts, taken from the report's
// table: a scanf format would take a frame's box line for a direction's.
// Read line by line, a format's leading "\n" is the blank line before it.
constexpr std::string_view line_start(const char *format) {
  const std::string_view text = dcc_line_literal(format);
  return text.substr(text.find_first_not_of('\n'));
}
constexpr std::string_view FILE_BOX = line_start(DCC_LINE_FILE_BOX);
constexpr std::string_view DIRECTION_BOX = line_start(DCC_LINE_DIRECTION_BOX);
constexpr std::string_view DIRECTIONS = line_start(DCC_LINE_DIRECTIONS);
constexpr std::string_view FRAMES = line_start(DCC_LINE_FRAMES_PER_DIR);
constexpr std::string_view DIRECTION = line_start(DCC_LINE_DIRECTION);
constexpr std::string_view ERROR_TEXT = line_start(DCC_LINE_ERROR_TEXT);

const char *after(const char *line, std::string_view start) {
  return strncmp(line, start.data(), start.size()) == 0 ? line + start.size() : nullptr;
}

// A box line's values, read with the format it was printed with.
bool read_box(const char *line, const char *format, report_box *box) {
  long v[6];
  if (sscanf(line, format + strspn(format, "\n"), &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) != 6) return false;
  *box = {v[0], v[1], v[2], v[3], v[4], v[5]};
  return true;
}

}  // namespace

bool read_report_facts(const std::string &path, report_facts *facts, std::string *error) {
  *facts = report_facts();
  std::string text, reason;
  switch (read_input_file(path, REPORT_MAX_BYTES, &text, &reason)) {
    case input_status::ok: break;
    case input_status::not_opened:
    case input_status::failed: *error = "can't read " + path + ": " + reason; return false;
    case input_status::refused: *error = path + " is " + reason; return false;
  }
  bool have_directions = false, have_frames = false, have_box = false;
  int direction = -1;  // the direction whose lines are being read
  std::string line;  // each line in turn, in one buffer
  for (size_t at = 0, end; at < text.size(); at = end + 1) {
    end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    line.assign(text, at, end - at);
    if (after(line.c_str(), ERROR_TEXT)) break;
    const char *rest;
    int d;
    if (!have_directions && (rest = after(line.c_str(), DIRECTIONS))) {
      have_directions = sscanf(rest, "%d", &facts->directions) == 1 && facts->directions >= 0;
    } else if (!have_frames && (rest = after(line.c_str(), FRAMES))) {
      have_frames = sscanf(rest, "%" SCNd64, &facts->frames_per_dir) == 1;
    } else if (!have_box && after(line.c_str(), FILE_BOX)) {
      have_box = read_box(line.c_str(), DCC_LINE_FILE_BOX, &facts->box);
    } else if ((rest = after(line.c_str(), DIRECTION)) && sscanf(rest, "%d", &d) == 1 && d == direction + 1) {
      direction = d;
      facts->direction_boxes.emplace_back();
    } else if (direction >= 0 && after(line.c_str(), DIRECTION_BOX)) {
      read_box(line.c_str(), DCC_LINE_DIRECTION_BOX, &facts->direction_boxes.back());
    }
  }
  if (!have_directions || !have_frames || !have_box ||
      facts->direction_boxes.size() != static_cast<size_t>(facts->directions)) {
    *error = path + " is not a whole report of kovrast's";
    return false;
  }
  return true;
}
