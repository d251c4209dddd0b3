// The front door over the decoder record: a handle owns one record, decoded
// at once, with the texts that kovrast would print for it and the kind of
// its failure. The decoder's error text is process-wide, so each handle
// keeps its own copy, and the report is printed from that copy. A handle is
// written only while it is opened, under the mutex; the calls that read it
// take no lock.
#include "kovrast.h"

#define ALLEGRO_NO_MAGIC_MAIN
#include <allegro.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "dcc_decode.h"
#include "dcc_limits.h"
#include "dcc_loader.h"
#include "dcc_record_facts.h"
#include "dcc_report.h"
#include "dcc_report_lines.h"

struct kovrast_file {
  dcc_file_rec *record = nullptr;  // null when loading failed
  int status = KOVRAST_OK;         // kovrast_status(); KOVRAST_OK exactly when not failed
  std::string error;               // kovrast_error()
  std::string error_text;          // the report's last section
  ~kovrast_file() { dcc_release(record); }
};

namespace {

// Held while a file is opened or closed: dcc_error is process-wide, and the
// graphics library makes and destroys bitmaps at a colour depth set for the
// call.
std::mutex door;

int status_of(dcc_failure_kind kind) {
  switch (kind) {
    case DCC_FAILURE_MEMORY_CAP:
      return KOVRAST_OVER_MEMORY_CAP;
    case DCC_FAILURE_MEMORY:
      return KOVRAST_OUT_OF_MEMORY;
    case DCC_FAILURE_NONE:
    case DCC_FAILURE_DECODING:
      break;
  }
  return KOVRAST_DECODING_FAILED;
}

// The name that the failure lines give a file opened from memory.
constexpr const char memory_name[] = "<memory>";

// The graphics library, started once without a display or an exit handler
// (it holds nothing to release), unless the program started it. Decoding
// makes 8-bit bitmaps at the library's colour depth, set for the call.
class graphics_for_decoding {
 public:
  graphics_for_decoding() {
    static const bool started = install_allegro(SYSTEM_NONE, &errno, nullptr) == 0;
    ok_ = started;
    if (ok_) {
      saved_depth_ = get_color_depth();
      set_color_depth(8);
    }
  }
  ~graphics_for_decoding() {
    if (ok_) set_color_depth(saved_depth_);
  }
  graphics_for_decoding(const graphics_for_decoding &) = delete;
  graphics_for_decoding &operator=(const graphics_for_decoding &) = delete;
  bool ok() const { return ok_; }

 private:
  bool ok_ = false;
  int saved_depth_ = 8;
};

std::string printed(const char *format, const char *path, const char *text) {
  return dcc_fatal_line(format, path) + text;
}

// Decodes a loaded record (or takes the loader's failure, of `load_failure`)
// into the handle, under `memory_cap`.
void decode_into(kovrast_file *file, dcc_file_rec *record, dcc_failure_kind load_failure, int64_t memory_cap,
                 const char *name) {
  if (!record) {
    file->status = load_failure == DCC_FAILURE_MEMORY ? KOVRAST_OUT_OF_MEMORY : KOVRAST_LOADING_FAILED;
    file->error = printed(DCC_LINE_FATAL_LOADING, name, dcc_error);
    return;
  }
  file->record = record;
  record->memory_cap = memory_cap;
  graphics_for_decoding graphics;
  if (!graphics.ok()) {
    file->status = KOVRAST_DECODING_FAILED;
    file->error = std::string(dcc_line_literal(DCC_LINE_FATAL_START)) + allegro_error + "\n";
    return;
  }
  const bool decoded = dcc_decode_directions(record, 0xFFFFFFFFu) == 0;
  file->error_text.assign(dcc_error, strnlen(dcc_error, sizeof dcc_error));
  if (!decoded) {
    file->status = status_of(record->failure);
    file->error = printed(DCC_LINE_FATAL_DECODING, name, file->error_text.c_str());
  } else if (!file->error_text.empty()) {
    // Decoding went on past a frame whose copy could not be made.
    file->status = record->failure == DCC_FAILURE_NONE ? KOVRAST_DECODING_FAILED : status_of(record->failure);
    file->error = file->error_text;
  }
}

// A handle for the record that `load` makes (null with its failure in
// *failure), decoded under `memory_cap`; null when no handle can be had.
template <class Load>
kovrast_file *open_with(Load load, int64_t memory_cap, const char *name) {
  kovrast_file *file = new (std::nothrow) kovrast_file;
  if (!file) return nullptr;
  try {
    dcc_failure_kind failure = DCC_FAILURE_NONE;
    dcc_file_rec *record = load(&failure);
    decode_into(file, record, failure, memory_cap, name);
  } catch (const std::bad_alloc &) {
    delete file;
    return nullptr;
  }
  return file;
}

kovrast_file *open_memory(const void *data, size_t size, int64_t memory_cap) {
  static const uint8_t nothing = 0;
  const uint8_t *bytes = data ? static_cast<const uint8_t *>(data) : &nothing;
  if (!data) size = 0;
  std::lock_guard<std::mutex> lock(door);
  return open_with([&](dcc_failure_kind *failure) { return dcc_memory_load(bytes, size, failure); }, memory_cap,
                   memory_name);
}

// A stream on the regular file at `path`, or null. The file is opened
// without waiting (a FIFO with no writer would hold the open, and every
// other open behind it, for ever) and refused unless it is a regular file.
FILE *open_regular_file(const char *path) {
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return nullptr;
  struct stat st;
  FILE *in = nullptr;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) in = fdopen(fd, "rb");
  if (!in) close(fd);
  return in;
}

const dcc_frame_rec *frame_of(const kovrast_file *file, int d, int f) {
  if (!file || !file->record || d < 0 || d >= file->record->directions || f < 0 ||
      f >= file->record->frames_per_dir)
    return nullptr;
  return &file->record->frame[d][f];
}

const dcc_direction_rec *direction_of(const kovrast_file *file, int d) {
  if (!file || !file->record || d < 0 || d >= file->record->directions) return nullptr;
  return &file->record->direction[d];
}

}  // namespace

extern "C" {

kovrast_file *kovrast_open_memory(const void *data, size_t size) {
  return open_memory(data, size, dcc_default_memory_cap());
}

kovrast_file *kovrast_open_memory_capped(const void *data, size_t size, int64_t memory_cap) {
  return open_memory(data, size, dcc_clamped_memory_cap(memory_cap));
}

kovrast_file *kovrast_open_path(const char *path) {
  if (!path) path = "";
  FILE *in = open_regular_file(path);  // before the lock: a slow file system holds no other thread
  std::lock_guard<std::mutex> lock(door);
  return open_with([&](dcc_failure_kind *failure) { return dcc_stream_load(in, path, failure); },
                   dcc_default_memory_cap(), path);
}

void kovrast_close(kovrast_file *file) {
  std::lock_guard<std::mutex> lock(door);
  delete file;
}

int kovrast_failed(const kovrast_file *file) { return !file || file->status != KOVRAST_OK ? 1 : 0; }

int kovrast_status(const kovrast_file *file) { return file ? file->status : KOVRAST_OUT_OF_MEMORY; }

const char *kovrast_status_text(int status) {
  switch (status) {
    case KOVRAST_OK:
      return "no failure";
    case KOVRAST_LOADING_FAILED:
      return "the file could not be loaded";
    case KOVRAST_DECODING_FAILED:
      return "the file could not be decoded";
    case KOVRAST_OVER_MEMORY_CAP:
      return "the file needs more memory than the memory cap allows";
    case KOVRAST_OUT_OF_MEMORY:
      return "out of memory";
  }
  return "unknown status";
}

int kovrast_file_facts(const kovrast_file *file, dcc_file_facts *facts) {
  if (!file || !file->record || !file->record->header_done || !facts) return -1;
  *facts = dcc_file_facts_of(*file->record);
  return 0;
}

int kovrast_direction_facts(const kovrast_file *file, int direction, dcc_direction_facts *facts) {
  const dcc_direction_rec *dir = direction_of(file, direction);
  if (!dir || !dir->headers_done || !facts) return -1;
  *facts = dcc_direction_facts_of(*dir);
  return 0;
}

int kovrast_frame_facts(const kovrast_file *file, int direction, int frame, dcc_frame_facts *facts) {
  const dcc_frame_rec *fr = frame_of(file, direction, frame);
  if (!fr || !file->record->direction[direction].headers_done || !facts) return -1;
  *facts = dcc_frame_facts_of(*fr);
  return 0;
}

const char *kovrast_error(const kovrast_file *file) {
  return file ? file->error.c_str() : "";
}

int kovrast_directions(const kovrast_file *file) {
  return file && file->record ? file->record->directions : 0;
}

int kovrast_frames_per_direction(const kovrast_file *file) {
  return file && file->record && file->record->frames_per_dir > 0 ? file->record->frames_per_dir : 0;
}

kovrast_box kovrast_file_box(const kovrast_file *file) {
  if (!file || !file->record) return {0, 0, 0, 0};
  const dcc_box_rec &b = file->record->box;
  return {b.xmin, b.ymin, b.width, b.height};
}

kovrast_box kovrast_direction_box(const kovrast_file *file, int direction) {
  const dcc_direction_rec *dir = direction_of(file, direction);
  if (!dir) return {0, 0, 0, 0};
  return {dir->box.xmin, dir->box.ymin, dir->box.width, dir->box.height};
}

kovrast_box kovrast_frame_box(const kovrast_file *file, int direction, int frame) {
  const dcc_frame_rec *fr = frame_of(file, direction, frame);
  if (!fr) return {0, 0, 0, 0};
  const dcc_box_rec &d = file->record->direction[direction].box;
  // As the report's box2: 32-bit differences that wrap.
  return {dcc_wrap(int64_t{fr->box.xmin} - d.xmin), dcc_wrap(int64_t{fr->box.ymin} - d.ymin), fr->box.width,
          fr->box.height};
}

int32_t kovrast_frame_xoffset(const kovrast_file *file, int direction, int frame) {
  const dcc_frame_rec *fr = frame_of(file, direction, frame);
  return fr ? fr->xoffset : 0;
}

int32_t kovrast_frame_yoffset(const kovrast_file *file, int direction, int frame) {
  const dcc_frame_rec *fr = frame_of(file, direction, frame);
  return fr ? fr->yoffset : 0;
}

const uint8_t *kovrast_frame_optional_bytes(const kovrast_file *file, int direction, int frame, size_t *size) {
  const dcc_frame_rec *fr = frame_of(file, direction, frame);
  const bool any = fr && fr->optional_byte_data && fr->optional_bytes != 0;
  if (size) *size = any ? fr->optional_bytes : 0;
  return any ? fr->optional_byte_data : nullptr;
}

int kovrast_frame_pixels(const kovrast_file *file, int direction, int frame, uint8_t *dst, size_t stride) {
  const dcc_frame_rec *fr = frame_of(file, direction, frame);
  if (!fr || !fr->bmp) return -1;
  const BITMAP *bmp = fr->bmp;
  const size_t width = static_cast<size_t>(bmp->w);
  if (bmp->h <= 0 || width == 0) return 0;  // no pixels: dst is not touched, and may be null
  if (!dst || stride < width) return -1;
  for (int y = 0; y < bmp->h; ++y) memcpy(dst + static_cast<size_t>(y) * stride, bmp->line[y], width);
  return 0;
}

int kovrast_report_file(const kovrast_file *file, FILE *out) {
  if (!file || !out) return -1;
  if (!file->record) return 0;
  // What the stream still holds in its buffer is written, and checked, too.
  const bool written = dcc_write_report(file->record, file->error_text.c_str(), out) == 0;
  return written && fflush(out) == 0 && !ferror(out) ? 0 : -1;
}

char *kovrast_report_string(const kovrast_file *file, size_t *size) {
  std::string text;
  try {
    if (file && file->record) dcc_report_into(file->record, file->error_text.c_str(), &text);
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
  char *copy = static_cast<char *>(malloc(text.size() + 1));
  if (!copy) return nullptr;
  memcpy(copy, text.data(), text.size());
  copy[text.size()] = 0;
  if (size) *size = text.size();
  return copy;
}

void kovrast_free(void *p) { free(p); }

void kovrast_set_memory_cap(int64_t bytes) {
  std::lock_guard<std::mutex> lock(door);
  dcc_set_default_memory_cap(bytes);
}

const char *kovrast_version(void) { return KOVRAST_VERSION; }

}  // extern "C"
