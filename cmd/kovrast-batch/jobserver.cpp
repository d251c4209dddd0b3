#include "jobserver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// The value of the last "--jobserver-auth=" (or "--jobserver-fds=") word
// of MAKEFLAGS, which make appends for the jobs of the make it runs in; empty
// when there is none.
std::string jobserver_auth(const std::string &makeflags) {
  std::string found;
  for (size_t at = 0; at < makeflags.size();) {
    const size_t end = std::min(makeflags.find(' ', at), makeflags.size());
    const std::string word = makeflags.substr(at, end - at);
    for (const char *name : {"--jobserver-auth=", "--jobserver-fds="})
      if (word.compare(0, strlen(name), name) == 0) found = word.substr(strlen(name));
    at = end + 1;
  }
  return found;
}

// A descriptor of the pipe number `text` names, when this process holds it.
int pipe_descriptor(const std::string &text) {
  char *end = nullptr;
  errno = 0;
  const long fd = strtol(text.c_str(), &end, 10);
  struct stat st;
  if (errno || end == text.c_str() || *end || fd < 0 || fd > INT32_MAX || fstat(static_cast<int>(fd), &st) != 0 ||
      !S_ISFIFO(st.st_mode))
    return -1;
  return static_cast<int>(fd);
}

}  // namespace

int jobserver_tokens::take(const char *makeflags, int most, std::string *warning) {
  const std::string auth = jobserver_auth(makeflags ? makeflags : "");
  if (auth.empty()) return most;
  if (auth.compare(0, 5, "fifo:") == 0) {
    // Read and written through one description of this process's own, which
    // neither blocks nor reaches the children.
    read_fd_ = open(auth.c_str() + 5, O_RDWR | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    if (read_fd_ >= 0 && (fstat(read_fd_, &st) != 0 || !S_ISFIFO(st.st_mode))) close(read_fd_), read_fd_ = -1;
    if (read_fd_ < 0) {
      *warning = "make's jobserver " + auth.substr(5) + " cannot be opened: 1 file at a time";
      return 1;
    }
    write_fd_ = dup(read_fd_);
  } else {
    const size_t comma = auth.find(',');
    const int r = comma == std::string::npos ? -1 : pipe_descriptor(auth.substr(0, comma));
    const int w = comma == std::string::npos ? -1 : pipe_descriptor(auth.substr(comma + 1));
    // make's own description of the pipe blocks, and is make's: the pipe is
    // opened again for a description that does not, make's left as it is.
    const std::string pipe = "/proc/self/fd/" + std::to_string(r);
    if (r >= 0 && w >= 0) read_fd_ = open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (read_fd_ < 0) {
      *warning = "make's jobserver is not open to kovrast-batch (mark its rule with '+'): 1 file at a time";
      return 1;
    }
    write_fd_ = fcntl(w, F_DUPFD_CLOEXEC, 0);
  }
  if (write_fd_ < 0) {
    give_back();
    *warning = std::string("make's jobserver cannot be written to: ") + strerror(errno) + ": 1 file at a time";
    return 1;
  }
  while (static_cast<int>(tokens_.size()) < most - 1) {
    char token;
    const ssize_t n = read(read_fd_, &token, 1);
    if (n == 1) tokens_ += token;
    else if (n < 0 && errno == EINTR) continue;
    else break;  // none free now (EAGAIN), or the jobserver gone
  }
  return 1 + static_cast<int>(tokens_.size());
}

void jobserver_tokens::give_back() {
  for (size_t at = 0; at < tokens_.size() && write_fd_ >= 0;) {
    const ssize_t n = write(write_fd_, tokens_.data() + at, tokens_.size() - at);
    if (n > 0) at += static_cast<size_t>(n);
    else if (n < 0 && errno != EINTR && errno != EAGAIN) break;
  }
  tokens_.clear();
  if (read_fd_ >= 0) close(read_fd_);
  if (write_fd_ >= 0) close(write_fd_);
  read_fd_ = write_fd_ = -1;
}
