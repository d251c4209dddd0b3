/*
 * Reads a regular file into a caller's vector or string, up to a byte cap. The public readers
 * share one template and differ in the buffer type and in whether a file over the cap is refused
 * or cut to its head. Each returns a status and puts the cause in a separate reason string, which
 * input_refusal joins to the caller's wording to make a loader error.
 */
#include "input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

std::string file_kind(unsigned mode) {
  switch (mode & S_IFMT) {
    case S_IFREG: return "a regular file";
    case S_IFDIR: return "a directory";
    case S_IFIFO: return "a FIFO";
    case S_IFCHR: return "a character device";
    case S_IFBLK: return "a block device";
    case S_IFSOCK: return "a socket";
    default: return "a special file";
  }
}

namespace {

// Closes the descriptor on every way out.
struct descriptor {
  int fd = -1;
  ~descriptor() {
    if (fd >= 0) close(fd);
  }
};

template <class Buffer>
input_status read_whole(const std::string &path, int64_t max_bytes, bool whole, Buffer *out, std::string *reason) {
  out->clear();
  // stat first, so that a device is not even opened; the descriptor is then
  // checked again, since the name may have changed in between.
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    *reason = strerror(errno);
    return input_status::not_opened;
  }
  if (!S_ISREG(st.st_mode)) {
    *reason = file_kind(st.st_mode) + ", not a regular file";
    return input_status::refused;
  }
  // Declared before the open so that every later return, the successful one too, closes the
  // descriptor.
  descriptor in;
  in.fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (in.fd < 0) {
    *reason = strerror(errno);
    return input_status::not_opened;
  }
  if (fstat(in.fd, &st) != 0) {
    *reason = strerror(errno);
    return input_status::failed;
  }
  if (!S_ISREG(st.st_mode)) {
    *reason = file_kind(st.st_mode) + ", not a regular file";
    return input_status::refused;
  }
  // With a cap of 768, a 1000-byte file is refused here when read whole; a head read goes on and
  // takes its first 768 bytes.
  if (whole && st.st_size > max_bytes) {
    *reason = "larger than " + std::to_string(max_bytes) + " bytes";
    return input_status::refused;
  }
  // The size comes from the fstat above, so bytes appended later are not read. An empty file skips
  // the loop and is ok with an empty buffer.
  out->resize(static_cast<size_t>(std::min<int64_t>(st.st_size, max_bytes)));
  size_t done = 0;
  while (done < out->size()) {
    const ssize_t n = read(in.fd, &(*out)[done], out->size() - done);
    // A signal interrupted the read before it moved any data, so the same request is repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *reason = strerror(errno);
      return input_status::failed;
    }
    // The file was cut after fstat; the rest of the buffer is still zeros, so its contents count
    // only with ok.
    if (n == 0) {
      *reason = "the file is shorter than its size";
      return input_status::failed;
    }
    done += static_cast<size_t>(n);
  }
  return input_status::ok;
}

}  // namespace

input_status read_input_file(const std::string &path, int64_t max_bytes, std::vector<uint8_t> *bytes,
                             std::string *reason) {
  return read_whole(path, max_bytes, true, bytes, reason);
}

input_status read_input_file(const std::string &path, int64_t max_bytes, std::string *text, std::string *reason) {
  return read_whole(path, max_bytes, true, text, reason);
}

input_status read_input_head(const std::string &path, int64_t max_bytes, std::vector<uint8_t> *bytes,
                             std::string *reason) {
  return read_whole(path, max_bytes, false, bytes, reason);
}

pack_error input_refusal(input_status status, const input_refusal_texts &texts, const std::string &reason) {
  const std::string &text = status == input_status::not_opened ? texts.not_opened
                            : status == input_status::refused  ? texts.refused
                                                               : texts.failed;
  return make_pack_error(pack_fault::loader, text + reason);
}
