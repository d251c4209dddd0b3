/*
 * Opens the output folder only to give syncfs a descriptor; the message is built before close,
 * which could change errno.
 */
#include "sync_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

bool sync_output(const std::string &out_dir, std::string *error) {
  const int fd = open(out_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 || syncfs(fd) != 0) {
    *error = "can't sync the output folder " + out_dir + " to the disk: " + strerror(errno);
    if (fd >= 0) close(fd);
    return false;
  }
  close(fd);
  return true;
}
