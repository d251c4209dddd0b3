#include "atomic_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

atomic_file::atomic_file(std::string path) : path_(std::move(path)) {}

atomic_file::~atomic_file() {
  if (stream_) fclose(stream_);
  if (!committed_ && !temp_.empty()) unlink(temp_.c_str());
}

bool atomic_file::open(std::string *error) {
  // The temporary name lies in the same folder, so that the rename stays on
  // one file system and is atomic.
  std::string templ = path_ + ".tmp-XXXXXX";
  int fd = mkstemp(&templ[0]);
  if (fd < 0) {
    error_number_ = errno;
    *error = "can't create " + path_ + ": " + strerror(errno);
    return false;
  }
  temp_ = templ;
  // mkstemp makes the file 0600; a file for the user gets the usual mode.
  mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  stream_ = fdopen(fd, "wb");
  if (!stream_) {
    error_number_ = errno;
    *error = "can't write " + path_ + ": " + strerror(errno);
    close(fd);
    return false;
  }
  return true;
}

bool atomic_file::commit(std::string *error) {
  if (!stream_) {
    error_number_ = EBADF;
    *error = "can't write " + path_ + ": not open";
    return false;
  }
  // No fsync: the rename alone makes the file appear whole to every other
  // process. Surviving a power loss is asked for separately (syncfs).
  bool ok = fflush(stream_) == 0 && !ferror(stream_);
  int saved = errno;
  if (fclose(stream_) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  stream_ = nullptr;
  if (ok && rename(temp_.c_str(), path_.c_str()) != 0) {
    ok = false;
    saved = errno;
  }
  if (!ok) {
    error_number_ = saved;
    *error = "can't write " + path_ + ": " + strerror(saved);
    return false;
  }
  committed_ = true;
  return true;
}

bool write_file_atomically(const std::string &path, const void *data, size_t size, std::string *error) {
  atomic_file file(path);
  if (!file.open(error)) return false;
  if (size > 0 && fwrite(data, 1, size, file.stream()) != size) {
    *error = "can't write " + path + ": " + strerror(errno);
    return false;
  }
  return file.commit(error);
}
