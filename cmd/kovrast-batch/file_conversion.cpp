#include "file_conversion.h"

#define ALLEGRO_NO_MAGIC_MAIN
#include <allegro.h>
#include <fcntl.h>
#include <stdio_ext.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <sstream>
#include <vector>

#include "dcc_conversion.h"
#include "dcc_error.h"
#include "dcc_format.h"
#include "dcc_output_names.h"
#include "dcc_report_lines.h"
#include "process_pool.h"

namespace {


void tell(int fd, char kind, int64_t n1, int64_t n2, int64_t n3, const std::string &why) {
  write_all(fd, std::string(1, kind) + " " + std::to_string(n1) + " " + std::to_string(n2) + " " +
                    std::to_string(n3) + "\n" + first_line(why) + "\n");
}

// Why a run that ends with status 1 failed: the first line of the error text,
// which names what stopped it; where that line is empty, the line that
// introduces a fatal error, or the status.
std::string failure_reason(const dcc_conversion_end &end, const std::string &source) {
  const std::string why = first_line(dcc_error);
  if (!why.empty()) return why;
  if (!end.record) return DCC_FATAL_PREFIX "loading " + source + " :";
  if (!end.decoded) return DCC_FATAL_PREFIX "decoding " + source + " :";
  return "kovrast exited with status 1";
}

// A kept frame as an image of its indexes.
indexed_image frame_pixels(const BITMAP *bmp) {
  indexed_image image(bmp->w, bmp->h);
  for (int y = 0; y < bmp->h; ++y) memcpy(&image.at(0, y), bmp->line[y], static_cast<size_t>(bmp->w));
  return image;
}

// Closes every descriptor from 3 up but those in `keep`: what the batch holds
// open (OUTDIR's lock, the other files' reports and pipes) is not the child's
// to keep, nor to hold on to should the batch end first.
void close_other_descriptors(std::vector<int> keep) {
  std::sort(keep.begin(), keep.end());
  unsigned from = 3;
  for (int fd : keep) {
    if (fd < static_cast<int>(from)) continue;
    if (static_cast<unsigned>(fd) > from) close_range(from, static_cast<unsigned>(fd) - 1, 0);
    from = static_cast<unsigned>(fd) + 1;
  }
  close_range(from, ~0U, 0);
}

struct child_state {
  const child_conversion *c;
  int home_fd;  // the batch's working directory, where the exports name their files from
};

// The header's directions as soon as the file is loaded, so that they are
// known of a file whose decoding then crashes or hangs.
void after_loading(const dcc_file_rec *record, void *context) {
  const child_conversion &c = *static_cast<child_state *>(context)->c;
  tell(c.result_fd, 'h', announced_directions(record->buffer, record->size), 0, 0, "");
}

void after_conversion(const dcc_conversion_end &end, void *context) {
  const child_state &state = *static_cast<child_state *>(context);
  const child_conversion &c = *state.c;
  // The report whole, or said on standard error as the kovrast command does.
  if (fflush(stdout) != 0 || ferror(stdout)) {
    const std::string why = strerror(errno);
    fprintf(stderr, DCC_LINE_FATAL_OUTPUT, why.c_str());
    tell(c.result_fd, 'o', 0, 0, 0, "kovrast: " DCC_FATAL_PREFIX "writing to standard output : " + why);
    return;
  }
  if (end.status != 0) {
    tell(c.result_fd, 'f', 0, 0, 0, failure_reason(end, c.source));
    return;
  }
  const dcc_file_rec &r = *end.record;
  export_frames frames;
  frames.directions = r.directions;
  for (int d = 0; d < r.directions; ++d)
    for (int f = 0; f < r.frames_per_dir; ++f) {
      const BITMAP *bmp = r.frame[d][f].bmp;
      if (bmp && bmp->w > 0 && bmp->h > 0) frames.images.push_back({d, f, dcc_frame_image_name(d, f, "pcx")});
    }
  tell(c.result_fd, 'c', int64_t{r.directions} * r.frames_per_dir, static_cast<int64_t>(frames.images.size()), 0,
       "");
  // The sprite is made by the batch from the folder, once its report is in place.
  export_choice choice = *c.exports;
  choice.aseprite = false;
  if (!choice.any()) return;
  if (fchdir(state.home_fd) != 0) {
    tell(c.result_fd, 'e', 0, 0, 0, std::string("can't make the exports of " + c.folder + ": ") + strerror(errno));
    return;
  }

  frames.read = [&](const frame_image &image, indexed_image *frame, std::string *) {
    *frame = frame_pixels(r.frame[image.direction][image.frame].bmp);
    return true;
  };
  frames.boxes = [&](std::vector<dcc_box_rec> *boxes, std::string *) {
    boxes->clear();
    for (int d = 0; d < r.directions; ++d) boxes->push_back(r.direction[d].box);
    return true;
  };
  int64_t written = 0;
  std::string error;
  bool ok = false;
  try {
    ok = export_file(c.folder, frames, *c.palette, choice, &written, &error);
  } catch (const std::exception &e) {
    error = std::string("exports: ") + e.what();
  }
  tell(c.result_fd, ok ? 'x' : 'e', written, 0, 0, error);
}

}  // namespace

int announced_directions(const uint8_t *bytes, int64_t size) {
  if (size < DCC_FILE_HEADER_BYTES) return -1;
  // Byte 2: directions; bytes 3 to 6: frames per direction, signed, little-endian.
  const int directions = bytes[2];
  const int32_t frames = static_cast<int32_t>(uint32_t{bytes[3]} | uint32_t{bytes[4]} << 8 |
                                              uint32_t{bytes[5]} << 16 | uint32_t{bytes[6]} << 24);
  if (directions > DCC_MAX_DIRECTIONS || frames < 0 || frames > DCC_MAX_FRAMES) return -1;
  return directions;
}

bool start_graphics_library(std::string *error) {
  // Memory bitmaps and the PCX writer are all a conversion uses: the system
  // driver that opens no display.
  if (install_allegro(SYSTEM_NONE, &errno, atexit) == 0) return true;
  *error = std::string("can't start the graphics library: ") + allegro_error;
  return false;
}

int convert_in_child(const child_conversion &c) {
  // What the batch had not yet written of its own output is not this child's.
  __fpurge(stdout);
  const int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
  const int home_fd = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (null_fd < 0 || home_fd < 0 || dup2(null_fd, 0) < 0 || dup2(c.report_fd, 1) < 0 ||
      dup2(c.error_fd >= 0 ? c.error_fd : null_fd, 2) < 0 ||
      fchdir(c.folder_fd) != 0) {
    tell(c.result_fd, 'o', 0, 0, 0, std::string("can't start the conversion: ") + strerror(errno));
    return 1;
  }
  close_other_descriptors({c.result_fd, home_fd});
  child_state state{&c, home_fd};
  const dcc_conversion_hooks hooks = {after_loading, after_conversion, &state};
  return dcc_convert(c.source.c_str(), &hooks);
}

child_told parse_child_text(const std::string &text) {
  child_told told;
  std::istringstream in(text);
  std::string head, why;
  while (std::getline(in, head) && std::getline(in, why)) {
    std::istringstream fields(head);
    child_record got;
    if (!(fields >> got.kind >> got.n1 >> got.n2 >> got.n3)) break;
    got.why = why;
    if (got.kind == 'h') told.directions = static_cast<int>(got.n1);
    else if (got.kind == 'x' || got.kind == 'e') told.exports = got;
    else told.conversion = got;
  }
  return told;
}
