// The front door over the decoder record: a handle owns one record, decoded
// at once, with the texts that kovrast would print for it. The decoder's
// error text is process-wide, so each handle keeps its own copy, and the
// report is printed from that copy.
#include "kovrast.h"

#define ALLEGRO_NO_MAGIC_MAIN
#include <allegro.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "dcc_file_header.h"
#include "dcc_limits.h"
#include "dcc_loader.h"
#include "dcc_report.h"
#include "dcc_report_lines.h"

// The state of a handle follows from `record` and `failed`. No record means that loading failed; a
// record with `failed` set means that the graphics library did not start or that decoding left an
// error, and what was read stays available to the getters; a record without `failed` was decoded
// whole. The open call fills all four fields, and no later call changes them.
struct kovrast_file {
  dcc_file_rec *record = nullptr;  // null when loading failed
  bool failed = false;
  std::string error;               // kovrast_error()
  // Holds the decoder's text alone, without the line that `error` may put before it. It stays
  // empty when decoding was never tried.
  std::string error_text;          // the report's last section
  ~kovrast_file() { dcc_release(record); }
};

namespace {

// Not recursive: the helpers below run with it already held, so they must not call a public
// function that locks it again.
std::mutex door;  // every call holds it: the decoder's text and tables are process-wide

// The name that the failure lines give a file opened from memory.
constexpr const char memory_name[] = "<memory>";

// The graphics library, started once without a display or an exit handler
// (it holds nothing to release), unless the program started it. Decoding
// makes 8-bit bitmaps at the library's colour depth, set for the call.
class graphics_for_decoding {
 public:
  graphics_for_decoding() {
    // A static local is initialised once, so a failed start is remembered and later opens fail
    // without trying again.
    static const bool started = install_allegro(SYSTEM_NONE, &errno, nullptr) == 0;
    ok_ = started;
    if (ok_) {
      saved_depth_ = get_color_depth();
      set_color_depth(8);
    }
  }
  ~graphics_for_decoding() {
    // Runs on every way out of decode_into, an exception included, so the program gets its own
    // colour depth back.
    if (ok_) set_color_depth(saved_depth_);
  }
  // A copy would restore the depth a second time, possibly after the program had changed it.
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

// Decodes a loaded record (or takes the loader's failure) into the handle.
void decode_into(kovrast_file *file, dcc_file_rec *record, const char *name) {
  if (!record) {
    file->failed = true;
    file->error = printed(DCC_LINE_FATAL_LOADING, name, dcc_error);
    return;
  }
  // Handed over before anything below can throw: if a string allocation fails, open_with deletes
  // the handle and the record goes with it.
  file->record = record;
  graphics_for_decoding graphics;
  if (!graphics.ok()) {
    file->failed = true;
    file->error = std::string(dcc_line_literal(DCC_LINE_FATAL_START)) + allegro_error + "\n";
    return;
  }
  const bool decoded = dcc_decode_directions(record, 0xFFFFFFFFu) == 0;
  // Copied on success too, because decoding can return 0 and still leave a text. The length is
  // bounded by the buffer, so the copy does not depend on a terminator.
  file->error_text.assign(dcc_error, strnlen(dcc_error, sizeof dcc_error));
  if (!decoded) {
    file->failed = true;
    file->error = printed(DCC_LINE_FATAL_DECODING, name, file->error_text.c_str());
  } else if (!file->error_text.empty()) {
    // Decoding went on past a frame whose copy could not be made.
    file->failed = true;
    // No "Fatal error" line here: the text is the same one that ends the report.
    file->error = file->error_text;
  }
}

// Shared by both ways of opening; `load` is the only difference. A null result means that memory
// ran out, while a file that can't be loaded or decoded still gives a handle that carries its
// error.
kovrast_file *open_with(dcc_file_rec *(*load)(const void *, size_t, const char *), const void *data, size_t size,
                        const char *name) {
  kovrast_file *file = new (std::nothrow) kovrast_file;
  if (!file) return nullptr;
  try {
    decode_into(file, load(data, size, name), name);
  } catch (const std::bad_alloc &) {
    delete file;
    return nullptr;
  }
  return file;
}

dcc_file_rec *load_memory(const void *data, size_t size, const char *) {
  return dcc_memory_load(static_cast<const uint8_t *>(data), size);
}
dcc_file_rec *load_path(const void *, size_t, const char *path) { return dcc_disk_load(path); }

// Null for anything out of range, which the getters turn into zeros or -1. A negative
// frames_per_dir needs no test of its own: with -1, frame 0 already satisfies f >= -1 and is
// refused. A frame found here need not have been decoded.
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
  std::lock_guard<std::mutex> lock(door);
  // Stands in for null data, so that the loader gets a valid pointer along with size 0.
  static const uint8_t nothing = 0;
  return open_with(load_memory, data ? data : &nothing, data ? size : 0, memory_name);
}

kovrast_file *kovrast_open_path(const char *path) {
  std::lock_guard<std::mutex> lock(door);
  return open_with(load_path, nullptr, 0, path ? path : "");
}

// Ends the life of the pointers given out by kovrast_error and kovrast_frame_optional_bytes, which
// point into the handle and its record.
void kovrast_close(kovrast_file *file) {
  std::lock_guard<std::mutex> lock(door);
  delete file;
}

// A null handle counts as failed, so this one test after opening also covers a lack of memory.
int kovrast_failed(const kovrast_file *file) {
  std::lock_guard<std::mutex> lock(door);
  return !file || file->failed ? 1 : 0;
}

const char *kovrast_error(const kovrast_file *file) {
  std::lock_guard<std::mutex> lock(door);
  return file ? file->error.c_str() : "";
}

int kovrast_directions(const kovrast_file *file) {
  std::lock_guard<std::mutex> lock(door);
  return file && file->record ? file->record->directions : 0;
}

// A negative count becomes 0 here, while kovrast_file_facts gives it as stored.
int kovrast_frames_per_direction(const kovrast_file *file) {
  std::lock_guard<std::mutex> lock(door);
  return file && file->record && file->record->frames_per_dir > 0 ? file->record->frames_per_dir : 0;
}

kovrast_box kovrast_file_box(const kovrast_file *file) {
  std::lock_guard<std::mutex> lock(door);
  if (!file || !file->record) return {0, 0, 0, 0};
  const dcc_box_rec &b = file->record->box;
  return {b.xmin, b.ymin, b.width, b.height};
}

kovrast_box kovrast_direction_box(const kovrast_file *file, int direction) {
  std::lock_guard<std::mutex> lock(door);
  const dcc_direction_rec *dir = direction_of(file, direction);
  if (!dir) return {0, 0, 0, 0};
  return {dir->box.xmin, dir->box.ymin, dir->box.width, dir->box.height};
}

kovrast_box kovrast_frame_box(const kovrast_file *file, int direction, int frame) {
  std::lock_guard<std::mutex> lock(door);
  const dcc_frame_rec *fr = frame_of(file, direction, frame);
  if (!fr) return {0, 0, 0, 0};
  // frame_of has already checked `direction`. A frame xmin of -10 in a direction box with xmin -30
  // gives x = 20; the subtraction is done in 64 bits, where it can't overflow, before it is
  // wrapped.
  const dcc_box_rec &d = file->record->direction[direction].box;
  // As the report's box2: 32-bit differences that wrap.
  return {dcc_wrap(int64_t{fr->box.xmin} - d.xmin), dcc_wrap(int64_t{fr->box.ymin} - d.ymin), fr->box.width,
          fr->box.height};
}

// 0 can be a real offset or a frame out of range; kovrast_frame_facts tells the two apart.
int32_t kovrast_frame_xoffset(const kovrast_file *file, int direction, int frame) {
  std::lock_guard<std::mutex> lock(door);
  const dcc_frame_rec *fr = frame_of(file, direction, frame);
  return fr ? fr->xoffset : 0;
}

int32_t kovrast_frame_yoffset(const kovrast_file *file, int direction, int frame) {
  std::lock_guard<std::mutex> lock(door);
  const dcc_frame_rec *fr = frame_of(file, direction, frame);
  return fr ? fr->yoffset : 0;
}

const uint8_t *kovrast_frame_optional_bytes(const kovrast_file *file, int direction, int frame, size_t *size) {
  std::lock_guard<std::mutex> lock(door);
  const dcc_frame_rec *fr = frame_of(file, direction, frame);
  // The count alone is not enough: dcc_optional_datas allocates nothing for a count above
  // INT32_MAX, and such a frame is given as having no bytes.
  const bool any = fr && fr->optional_byte_data && fr->optional_bytes != 0;
  if (size) *size = any ? fr->optional_bytes : 0;
  return any ? fr->optional_byte_data : nullptr;
}

int kovrast_file_facts(const kovrast_file *file, dcc_file_facts *facts) {
  std::lock_guard<std::mutex> lock(door);
  if (!file || !file->record || !file->record->header_done) return -1;
  const dcc_file_rec *r = file->record;
  *facts = {r->file_signature, r->version, r->directions, r->frames_per_dir, r->tag, r->final_dc6_size};
  return 0;
}

int kovrast_direction_facts(const kovrast_file *file, int direction, dcc_direction_facts *facts) {
  std::lock_guard<std::mutex> lock(door);
  const dcc_direction_rec *dir = direction_of(file, direction);
  if (!dir) return -1;
  // The order matters, since callers get these by position in width_codes: it is the field order
  // that kovrast_frame_facts uses as well.
  const uint32_t codes[DCC_NB_FRAME_FIELDS] = {dir->variable0_bits, dir->width_bits,          dir->height_bits,
                                              dir->xoffset_bits,   dir->yoffset_bits,        dir->optional_bytes_bits,
                                              dir->coded_bytes_bits};
  facts->outsize_coded = dir->outsize_coded;
  facts->compression_flag = dir->compression_flag;
  for (int i = 0; i < DCC_NB_FRAME_FIELDS; ++i) facts->width_codes[i] = static_cast<uint8_t>(codes[i]);
  return 0;
}

int kovrast_frame_facts(const kovrast_file *file, int direction, int frame, dcc_frame_facts *facts) {
  std::lock_guard<std::mutex> lock(door);
  const dcc_frame_rec *fr = frame_of(file, direction, frame);
  if (!fr) return -1;
  *facts = {fr->variable0, fr->width,          fr->height,      fr->xoffset,
            fr->yoffset,   fr->optional_bytes, fr->coded_bytes, fr->bottom_up};
  return 0;
}

int kovrast_frame_pixels(const kovrast_file *file, int direction, int frame, uint8_t *dst, size_t stride) {
  std::lock_guard<std::mutex> lock(door);
  const dcc_frame_rec *fr = frame_of(file, direction, frame);
  if (!fr || !fr->bmp) return -1;
  const BITMAP *bmp = fr->bmp;
  const size_t width = static_cast<size_t>(bmp->w);
  // An empty bitmap needs no buffer. Otherwise, with width 5, height 3 and stride 8, rows start at
  // bytes 0, 8 and 16, so dst needs 21 bytes, and the 3 bytes between rows are left untouched.
  if (bmp->h > 0 && width > 0 && (!dst || stride < width)) return -1;
  for (int y = 0; y < bmp->h; ++y) memcpy(dst + static_cast<size_t>(y) * stride, bmp->line[y], width);
  return 0;
}

int kovrast_report_file(const kovrast_file *file, FILE *out) {
  std::lock_guard<std::mutex> lock(door);
  if (!file || !out) return -1;
  if (!file->record) return 0;
  // What the stream still holds in its buffer is written, and checked, too.
  const bool written = dcc_write_report(file->record, file->error_text.c_str(), out) == 0;
  // ferror is sticky, so an error that the stream had before this call also gives -1.
  return written && fflush(out) == 0 && !ferror(out) ? 0 : -1;
}

// A null handle or one without a record gives an empty string, so null means only that memory ran
// out; *size is then left unset.
char *kovrast_report_string(const kovrast_file *file, size_t *size) {
  std::lock_guard<std::mutex> lock(door);
  std::string text;
  try {
    if (file && file->record) dcc_report_into(file->record, file->error_text.c_str(), &text);
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
  // One byte more than *size reports, for the closing NUL. It comes from malloc because
  // kovrast_free releases it with free.
  char *copy = static_cast<char *>(malloc(text.size() + 1));
  if (!copy) return nullptr;
  memcpy(copy, text.data(), text.size());
  copy[text.size()] = 0;
  if (size) *size = text.size();
  return copy;
}

void kovrast_free(void *p) { free(p); }

void kovrast_set_memory_cap(int64_t bytes) {
  // Taken so that the cap can't change while another thread is opening a file.
  std::lock_guard<std::mutex> lock(door);
  dcc_set_default_memory_cap(bytes);
}

const char *kovrast_version(void) { return KOVRAST_VERSION; }

}  // extern "C"
