// A library preloaded into kovrast-batch (LD_PRELOAD) by the --sync test:
// every call that flushes files to the disk (sync, syncfs, fsync, fdatasync)
// appends a line to the file that KOVRAST_SYNC_LOG names, "syncfs DEV" with
// the device of the descriptor's file system, then does what it was asked.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void log_call(const char *name, int fd) {
  const char *path = getenv("KOVRAST_SYNC_LOG");
  if (!path) return;
  struct stat st = {};
  if (fd >= 0) fstat(fd, &st);
  char line[96];
  const int n = snprintf(line, sizeof line, "%s %llu\n", name, static_cast<unsigned long long>(st.st_dev));
  const int log = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (log < 0) return;
  if (write(log, line, static_cast<size_t>(n)) != n) {
  }
  close(log);
}

template <typename F>
F real(const char *name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

int syncfs(int fd) {
  log_call("syncfs", fd);
  return real<int (*)(int)>("syncfs")(fd);
}

int fsync(int fd) {
  log_call("fsync", fd);
  return real<int (*)(int)>("fsync")(fd);
}

int fdatasync(int fd) {
  log_call("fdatasync", fd);
  return real<int (*)(int)>("fdatasync")(fd);
}

void sync(void) {
  log_call("sync", -1);
  real<void (*)(void)>("sync")();
}

}  // extern "C"
