// Loading: the file image and the zero-filled record that owns it.
#include "dcc_loader.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dcc_error.h"
#include "dcc_limits.h"

namespace {
// Closes the file on every way out of the loader.
struct dcc_file_closer {
  FILE *file;
  ~dcc_file_closer() { fclose(file); }
};
}  // namespace

dcc_file_rec *dcc_new_record() {
  // One zero-filled block: every count 0, every pointer and bitmap null.
  dcc_file_rec *record = static_cast<dcc_file_rec *>(calloc(1, sizeof(dcc_file_rec)));
  if (record) record->memory_cap = dcc_default_memory_cap();
  return record;
}

int dcc_new_image(dcc_file_rec *record, int32_t size) {
  if (size < 0) return 1;
  // An empty file still gets a valid (empty) image.
  record->buffer = static_cast<uint8_t *>(malloc(size > 0 ? static_cast<size_t>(size) : 1));
  if (!record->buffer) return 1;
  record->size = size;
  return 0;
}

namespace {
// Sets *failure, where it is asked for.
void dcc_failed(dcc_failure_kind *failure, dcc_failure_kind kind) {
  if (failure) *failure = kind;
}
}  // namespace

dcc_file_rec *dcc_memory_load(const uint8_t *data, size_t size, dcc_failure_kind *failure) {
  // `size` is a signed 32-bit count of bytes.
  if (size > static_cast<size_t>(INT32_MAX)) {
    dcc_error_set("dcc_memory_load() : image of %zu bytes is too big (more than %li)\n", size,
                  static_cast<long>(INT32_MAX));
    dcc_failed(failure, DCC_FAILURE_DECODING);
    return nullptr;
  }
  dcc_file_rec *record = dcc_new_record();
  if (!record) {
    dcc_error_set("dcc_memory_load() : can't allocate %i bytes (main struct)\n", static_cast<int>(sizeof(dcc_file_rec)));
    dcc_failed(failure, DCC_FAILURE_MEMORY);
    return nullptr;
  }
  if (dcc_new_image(record, static_cast<int32_t>(size))) {
    dcc_error_set("dcc_memory_load() : can't allocate %zu bytes (buffer)\n", size);
    dcc_failed(failure, DCC_FAILURE_MEMORY);
    free(record);
    return nullptr;
  }
  if (size > 0) memcpy(record->buffer, data, size);
  return record;
}

dcc_file_rec *dcc_disk_load(const char *path) { return dcc_stream_load(fopen(path, "rb"), path); }

dcc_file_rec *dcc_stream_load(FILE *in, const char *path, dcc_failure_kind *failure) {
  // A directory opens as a stream on this system but holds no file to read.
  struct stat st;
  if (in && fstat(fileno(in), &st) == 0 && S_ISDIR(st.st_mode)) {
    fclose(in);
    in = nullptr;
  }
  if (!in) {
    dcc_error_set("dcc_disk_load() : can't open %s\n", path);
    dcc_failed(failure, DCC_FAILURE_DECODING);
    return nullptr;
  }
  dcc_file_closer closer{in};

  dcc_file_rec *record = dcc_new_record();
  if (!record) {
    dcc_error_set("dcc_disk_load() : can't allocate %i bytes (main struct) for %s\n",
                  static_cast<int>(sizeof(dcc_file_rec)), path);
    dcc_failed(failure, DCC_FAILURE_MEMORY);
    return nullptr;
  }

  long length = -1;
  if (fseek(in, 0, SEEK_END) == 0) length = ftell(in);
  if (length < 0) {
    dcc_error_set("dcc_disk_load() : ftell() have return %li for %s\n", length, path);
    dcc_failed(failure, DCC_FAILURE_DECODING);
    free(record);
    return nullptr;
  }
  // `size` is a signed 32-bit count of bytes.
  if (length > INT32_MAX) {
    dcc_error_set("dcc_disk_load() : file of %li bytes is too big (more than %li) for %s\n",
                  length, static_cast<long>(INT32_MAX), path);
    dcc_failed(failure, DCC_FAILURE_DECODING);
    free(record);
    return nullptr;
  }
  rewind(in);

  if (dcc_new_image(record, static_cast<int32_t>(length))) {
    dcc_error_set("dcc_disk_load() : can't allocate %li bytes (buffer) for %s\n", length, path);
    dcc_failed(failure, DCC_FAILURE_MEMORY);
    free(record);
    return nullptr;
  }
  size_t got = fread(record->buffer, 1, static_cast<size_t>(length), in);
  if (got != static_cast<size_t>(length)) {
    dcc_error_set("dcc_disk_load() : can't read %li bytes (read %li) from %s\n", length,
                  static_cast<long>(got), path);
    dcc_failed(failure, DCC_FAILURE_DECODING);
    free(record->buffer);
    free(record);
    return nullptr;
  }
  return record;
}
