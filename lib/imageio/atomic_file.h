// A file written for the user appears whole or not at all. Until commit()
// succeeds the final name is untouched; a file that is never committed leaves
// nothing behind.
//
// Where the file system allows, the file is written without a name (O_TMPFILE
// in the final name's folder), so that even a process killed outright leaves
// nothing; commit() links it at the final name, or, where an older file is
// there, at a temporary name beside it that is renamed over the older one at
// once. Elsewhere it is written under a temporary name beside its final name
// ("NAME.tmp-XXXXXX") and renamed over it once complete; such a file is
// removed when the writer goes away, and, in a command that called
// remove_temporary_files_on_signals(), when a signal ends it.
//
// Only a regular file is replaced: a final name that is a symbolic link, a
// FIFO, a device or a folder is refused.
#ifndef KOVRAST_IMAGEIO_ATOMIC_FILE_H
#define KOVRAST_IMAGEIO_ATOMIC_FILE_H

#include <cstdio>
#include <memory>
#include <string>

#include "pack_error.h"

class atomic_file {
 public:
  explicit atomic_file(std::string path);
  ~atomic_file();
  atomic_file(const atomic_file &) = delete;
  atomic_file &operator=(const atomic_file &) = delete;

  // Creates the temporary file; false with a pack_fault::output error whose
  // text names the file.
  bool open(pack_error *error);
  FILE *stream() const { return stream_; }
  const std::string &path() const { return path_; }

  // Flushes and closes the temporary file, then renames it over the final
  // name (not synced to the disk). False, with a pack_fault::output error, on any failure (a full disk included);
  // the temporary file is then removed and the final name left as it was.
  bool commit(pack_error *error);

  // The errno of the failure that open() or commit() reported, 0 before any:
  // lets a caller tell a full disk from a refused file.
  int error_number() const { return error_number_; }

 private:
  bool link_unnamed(int *error_number);

  std::string path_, temp_;  // temp_ empty while the file has no name
  std::unique_ptr<char[]> buffer_;  // the stream's, freed after it is closed
  FILE *stream_ = nullptr;
  bool unnamed_ = false;     // written through O_TMPFILE
  bool committed_ = false;
  int error_number_ = 0;
  int slot_ = -1;  // in the table of temporary files that signals remove, -1 when not in it
};

// From this call on, SIGINT, SIGTERM and SIGHUP remove the temporary files of
// the atomic_files still open, then end the process by the same signal, with
// its usual status. For commands that have no handlers of their own for these
// signals; call it before the first atomic_file is opened.
void remove_temporary_files_on_signals();

// Writes `size` bytes to `path` through an atomic_file; its errors are open()'s and commit()'s.
bool write_file_atomically(const std::string &path, const void *data, size_t size, pack_error *error);

#endif
