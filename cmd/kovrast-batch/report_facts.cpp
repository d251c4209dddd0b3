/*
 * Reads a report line by line into report_facts: header values first, then one box entry for each
 * direction. Direction headings must count up from 0, and a direction's box goes to the heading
 * last accepted. The result stands only if all three header values were read and the entries match
 * the stated number of directions.
 */
#include "report_facts.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// The lines are told apart by their exact starts: a scanf format would take
// a frame's "      box            = " for a direction's box.
constexpr const char FILE_BOX[] = "box                = ";
constexpr const char DIRECTION_BOX[] = "   box                 = ";
constexpr const char DIRECTIONS[] = "directions     = ";
constexpr const char FRAMES[] = "frames_per_dir = ";
constexpr const char DIRECTION[] = "direction ";

// N counts the terminating zero, hence N - 1. The result points into `line`, so it holds only
// until the next getline.
template <size_t N>
const char *after(const char *line, const char (&start)[N]) {
  return strncmp(line, start, N - 1) == 0 ? line + N - 1 : nullptr;
}

// Takes null, so a result of after() can be passed unchecked. Fields before a mismatch are already
// written when this returns false.
bool read_box(const char *text, report_box *box) {
  return text && sscanf(text, "(%" SCNd64 ", %" SCNd64 ")  --->  (%" SCNd64 ", %" SCNd64 ")  =  %" SCNd64
                              " * %" SCNd64,
                        &box->xmin, &box->ymin, &box->xmax, &box->ymax, &box->width, &box->height) == 6;
}

}  // namespace

bool read_report_facts(const std::string &path, report_facts *facts, std::string *error) {
  *facts = report_facts();
  std::unique_ptr<FILE, int (*)(FILE *)> in(fopen(path.c_str(), "r"), fclose);
  if (!in) {
    *error = "can't read " + path + ": " + strerror(errno);
    return false;
  }
  bool have_directions = false, have_frames = false, have_box = false;
  int direction = -1;  // the direction whose lines are being read
  char *line = nullptr;
  size_t capacity = 0;
  while (getline(&line, &capacity, in.get()) >= 0) {
    if (strncmp(line, "dcc_error[] :", 13) == 0) break;
    const char *text;
    int d;
    // The flag is set only by a value that parses; until then a later line with the same start
    // gets its turn.
    if (!have_directions && (text = after(line, DIRECTIONS))) {
      have_directions = sscanf(text, "%d", &facts->directions) == 1 && facts->directions >= 0;
    } else if (!have_frames && (text = after(line, FRAMES))) {
      have_frames = sscanf(text, "%" SCNd64, &facts->frames_per_dir) == 1;
    } else if (!have_box && (text = after(line, FILE_BOX))) {
      have_box = read_box(text, &facts->box);
    } else if ((text = after(line, DIRECTION)) && sscanf(text, "%d", &d) == 1 && d == direction + 1) {
      direction = d;
      facts->direction_boxes.emplace_back();
    } else if (direction >= 0 && (text = after(line, DIRECTION_BOX))) {
      read_box(text, &facts->direction_boxes.back());
    }
  }
  free(line);
  // getline returns -1 at the end of the file and on a read error alike; ferror tells them apart.
  if (ferror(in.get())) {
    *error = "can't read " + path + ": " + strerror(errno);
    return false;
  }
  // A report that states 8 directions but breaks off after the fifth heading has 5 entries and is
  // refused.
  if (!have_directions || !have_frames || !have_box ||
      facts->direction_boxes.size() != static_cast<size_t>(facts->directions)) {
    *error = path + " is not a whole report of kovrast's";
    return false;
  }
  return true;
}
