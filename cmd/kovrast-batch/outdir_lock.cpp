#include "outdir_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {
constexpr int LOCK_ATTEMPTS = 8;  // a lock file removed by its run as this one opened it: taken anew
}

outdir_lock::~outdir_lock() { release(); }

void outdir_lock::release() {
  if (fd_ < 0) return;
  // Removed while still held: a run that opened it meanwhile finds it gone
  // once it holds it, and makes a new one.
  unlink(path_.c_str());
  close(fd_);
  fd_ = -1;
}

bool outdir_lock::take(const std::string &out_dir, std::string *error) {
  path_ = out_dir + "/" + OUTDIR_LOCK_NAME;
  for (int attempt = 0; attempt < LOCK_ATTEMPTS; ++attempt) {
    const int fd = open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
    if (fd < 0) {
      *error = "can't lock the output folder " + out_dir + ": " + path_ + ": " + strerror(errno);
      return false;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int why = errno;
      char text[32] = {};
      const ssize_t n = pread(fd, text, sizeof text - 1, 0);
      const long holder = n > 0 ? std::strtol(text, nullptr, 10) : 0;
      close(fd);
      if (why == EWOULDBLOCK)
        *error = "the output folder " + out_dir + " is in use by another kovrast-batch" +
                 (holder > 0 ? " (process " + std::to_string(holder) + ")" : std::string()) + ", which holds " +
                 path_ + "; nothing converted";
      else
        *error = "can't lock the output folder " + out_dir + ": " + path_ + ": " + strerror(why);
      return false;
    }
    struct stat held, named;
    if (fstat(fd, &held) != 0 || lstat(path_.c_str(), &named) != 0 || held.st_dev != named.st_dev ||
        held.st_ino != named.st_ino) {
      close(fd);  // the run that held it removed it as it ended
      continue;
    }
    const std::string pid = std::to_string(getpid()) + "\n";
    if (ftruncate(fd, 0) != 0 || pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
      // The lock holds without the process id; a run that finds it taken says less.
    }
    fd_ = fd;
    return true;
  }
  *error = "can't lock the output folder " + out_dir + ": " + path_ + " keeps being replaced";
  return false;
}
