// Loading: the file image and the zero-filled record that owns it.
#include "dcc_loader.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "dcc_error.h"

namespace {
// Closes the file on every way out of the loader.
struct dcc_file_closer {
  FILE *file;
  ~dcc_file_closer() { fclose(file); }
};
}  // namespace

dcc_file_rec *dcc_disk_load(const char *path) {
  // A directory opens as a stream on this system but holds no file to read.
  FILE *in = fopen(path, "rb");
  struct stat st;
  if (in && fstat(fileno(in), &st) == 0 && S_ISDIR(st.st_mode)) {
    fclose(in);
    in = nullptr;
  }
  if (!in) {
    dcc_error_set("dcc_disk_load() : can't open %s\n", path);
    return nullptr;
  }
  dcc_file_closer closer{in};

  // One zero-filled block: every count 0, every pointer and bitmap null.
  dcc_file_rec *record = static_cast<dcc_file_rec *>(calloc(1, sizeof(dcc_file_rec)));
  if (!record) {
    dcc_error_set("dcc_disk_load() : can't allocate %i bytes (main struct) for %s\n",
                  static_cast<int>(sizeof(dcc_file_rec)), path);
    return nullptr;
  }

  long length = -1;
  if (fseek(in, 0, SEEK_END) == 0) length = ftell(in);
  if (length < 0) {
    dcc_error_set("dcc_disk_load() : ftell() have return %li for %s\n", length, path);
    free(record);
    return nullptr;
  }
  // `size` is a signed 32-bit count of bytes.
  if (length > INT32_MAX) {
    dcc_error_set("dcc_disk_load() : file of %li bytes is too big (more than %li) for %s\n",
                  length, static_cast<long>(INT32_MAX), path);
    free(record);
    return nullptr;
  }
  record->size = static_cast<int32_t>(length);
  rewind(in);

  // An empty file still gets a valid (empty) image.
  record->buffer = static_cast<uint8_t *>(malloc(length > 0 ? static_cast<size_t>(length) : 1));
  if (!record->buffer) {
    dcc_error_set("dcc_disk_load() : can't allocate %li bytes (buffer) for %s\n", length, path);
    free(record);
    return nullptr;
  }
  size_t got = fread(record->buffer, 1, static_cast<size_t>(length), in);
  if (got != static_cast<size_t>(length)) {
    dcc_error_set("dcc_disk_load() : can't read %li bytes (read %li) from %s\n", length,
                  static_cast<long>(got), path);
    free(record->buffer);
    free(record);
    return nullptr;
  }
  return record;
}
