#include "outdir_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

outdir_lock::~outdir_lock() {
  if (fd_ >= 0) close(fd_);
}

bool outdir_lock::take(const std::string &out_dir, std::string *error) {
  const std::string path = out_dir + "/" + OUTDIR_LOCK_NAME;
  fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
  if (fd_ < 0) {
    *error = "can't lock the output folder " + out_dir + ": " + path + ": " + strerror(errno);
    return false;
  }
  if (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    const int why = errno;
    char text[32] = {};
    const ssize_t n = pread(fd_, text, sizeof text - 1, 0);
    const long holder = n > 0 ? std::strtol(text, nullptr, 10) : 0;
    close(fd_);
    fd_ = -1;
    if (why == EWOULDBLOCK) {
      *error = "the output folder " + out_dir + " is in use by another kovrast-batch" +
               (holder > 0 ? " (process " + std::to_string(holder) + ")" : std::string()) + ", which holds " + path +
               "; nothing converted";
    } else {
      *error = "can't lock the output folder " + out_dir + ": " + path + ": " + strerror(why);
    }
    return false;
  }
  const std::string pid = std::to_string(getpid()) + "\n";
  if (ftruncate(fd_, 0) != 0 || pwrite(fd_, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
    // The lock holds without the process id; a run that finds it taken says less.
  }
  return true;
}
