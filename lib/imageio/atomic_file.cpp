#include "atomic_file.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>

#include "input_file.h"

namespace {

// The temporary files that a signal removes: a fixed table, so that the
// handler only reads memory that is always there. A slot's name is written
// before it is marked used, and unmarked before it is reused.
constexpr int signal_slots = 64;
struct signal_slot {
  std::atomic<bool> used{false};
  char path[PATH_MAX];
};
signal_slot slots[signal_slots];
std::atomic<bool> signals_handled{false};
std::mutex slots_lock;
constexpr int handled_signals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void remove_and_end(int signal_number) {
  for (signal_slot &slot : slots)
    if (slot.used.load()) unlink(slot.path);
  ::signal(signal_number, SIG_DFL);
  raise(signal_number);
}

// The handled signals held back in this thread while a temporary file is made
// and entered in the table, or left it: no signal falls between the two.
class signals_held {
 public:
  signals_held() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : handled_signals) sigaddset(&set, s);
    pthread_sigmask(SIG_BLOCK, &set, &old_);
  }
  ~signals_held() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  signals_held(const signals_held &) = delete;
  signals_held &operator=(const signals_held &) = delete;

 private:
  sigset_t old_;
};

// A free slot holding `temp`, or -1 when the table is full or the name too long.
int enter(const std::string &temp) {
  if (!signals_handled.load() || temp.size() >= PATH_MAX) return -1;
  std::lock_guard<std::mutex> lock(slots_lock);
  for (int i = 0; i < signal_slots; ++i)
    if (!slots[i].used.load()) {
      std::memcpy(slots[i].path, temp.c_str(), temp.size() + 1);
      slots[i].used.store(true);
      return i;
    }
  return -1;
}

void leave(int slot) {
  if (slot >= 0) slots[slot].used.store(false);
}

// A final name that exists and is not a regular file: what it is.
bool replaceable(const std::string &path, std::string *what) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return true;
  *what = S_ISLNK(st.st_mode) ? "a symbolic link" : file_kind(st.st_mode);
  *what += ", not a regular file";
  return false;
}

// The folder of `path`, "." for a bare name.
std::string folder_of(const std::string &path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A file without a name in `folder`, of the usual mode for a file made for the
// user (0666 less the umask, which the kernel applies as for any new file);
// -1 where the file system or the kernel has no such files, or where /proc,
// through which it is given a name at the end, is not there (looked for once
// a process).
int open_unnamed(const std::string &folder) {
  static const bool proc_there = access("/proc/self/fd", X_OK) == 0;
  if (!proc_there) return -1;
  return ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
}

// What a file's stream holds before it writes: most files written here go out
// in one write.
constexpr size_t STREAM_BUFFER_BYTES = 64 * 1024;

// Six characters of a temporary name, as mkstemp's.
std::string random_suffix() {
  static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::minstd_rand next(std::random_device{}());
  std::string suffix(6, 'A');
  for (char &c : suffix) c = letters[next() % (sizeof letters - 1)];
  return suffix;
}

}  // namespace

void remove_temporary_files_on_signals() {
  if (signals_handled.exchange(true)) return;
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = remove_and_end;
  sigemptyset(&action.sa_mask);
  for (int s : handled_signals) sigaddset(&action.sa_mask, s);
  for (int s : handled_signals) sigaction(s, &action, nullptr);
}

atomic_file::atomic_file(std::string path) : path_(std::move(path)) {}

atomic_file::~atomic_file() {
  if (stream_) fclose(stream_);
  // A file without a name has nothing to remove, nor a slot to leave.
  if (temp_.empty() && slot_ < 0) return;
  signals_held held;
  if (!committed_ && !temp_.empty()) unlink(temp_.c_str());
  leave(slot_);
}

bool atomic_file::open(pack_error *error) {
  std::string what;
  if (!replaceable(path_, &what)) {
    error_number_ = EEXIST;
    *error = make_pack_error(pack_fault::output, "can't write " + path_ + ": " + what);
    return false;
  }
  // The file is made in the final name's folder, so that the link or the
  // rename that gives it that name stays on one file system and is atomic.
  int fd = open_unnamed(folder_of(path_));
  if (fd >= 0) {
    unnamed_ = true;
  } else {
    std::string templ = path_ + ".tmp-XXXXXX";
    {
      signals_held held;
      fd = mkstemp(&templ[0]);
      if (fd >= 0) slot_ = enter(templ);
    }
    if (fd < 0) {
      error_number_ = errno;
      *error = make_pack_error(pack_fault::output, "can't create " + path_ + ": " + strerror(errno));
      return false;
    }
    temp_ = templ;
    // mkstemp makes the file 0600; a file for the user gets the usual mode.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
  }
  stream_ = fdopen(fd, "wb");
  if (!stream_) {
    error_number_ = errno;
    *error = make_pack_error(pack_fault::output, "can't write " + path_ + ": " + strerror(errno));
    close(fd);
    return false;
  }
  buffer_.reset(new char[STREAM_BUFFER_BYTES]);
  setvbuf(stream_, buffer_.get(), _IOFBF, STREAM_BUFFER_BYTES);
  return true;
}

// Gives the unnamed file its final name: linked there where no file is, else
// linked at a temporary name and renamed over the older file, signals held so
// that no handler runs while the temporary name exists.
bool atomic_file::link_unnamed(int *error_number) {
  const std::string self = "/proc/self/fd/" + std::to_string(fileno(stream_));
  if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path_.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
  if (errno != EEXIST) {
    *error_number = errno;
    return false;
  }
  signals_held held;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string temp = path_ + ".tmp-" + random_suffix();
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      if (errno == EEXIST) continue;
      *error_number = errno;
      return false;
    }
    if (rename(temp.c_str(), path_.c_str()) != 0) {
      *error_number = errno;
      unlink(temp.c_str());
      return false;
    }
    return true;
  }
  *error_number = EEXIST;
  return false;
}

bool atomic_file::commit(pack_error *error) {
  if (!stream_) {
    error_number_ = EBADF;
    *error = make_pack_error(pack_fault::output, "can't write " + path_ + ": not open");
    return false;
  }
  // No fsync: the link or the rename alone makes the file appear whole to
  // every other process. Surviving a power loss is asked for separately
  // (syncfs). An unnamed file is linked before it is closed: its descriptor
  // is what names it.
  bool ok = fflush(stream_) == 0 && !ferror(stream_);
  int saved = errno;
  std::string what;
  if (ok && !replaceable(path_, &what)) {
    fclose(stream_);
    stream_ = nullptr;
    error_number_ = EEXIST;
    *error = make_pack_error(pack_fault::output, "can't write " + path_ + ": " + what);
    return false;
  }
  if (unnamed_) {
    if (ok) ok = link_unnamed(&saved);
    fclose(stream_);
    stream_ = nullptr;
    committed_ = ok;
  } else {
    signals_held held;
    if (fclose(stream_) != 0 && ok) {
      ok = false;
      saved = errno;
    }
    stream_ = nullptr;
    if (ok && rename(temp_.c_str(), path_.c_str()) != 0) {
      ok = false;
      saved = errno;
    }
    if (ok) {
      committed_ = true;
      leave(slot_);
      slot_ = -1;
    }
  }
  if (!ok) {
    error_number_ = saved;
    *error = make_pack_error(pack_fault::output, "can't write " + path_ + ": " + strerror(saved));
    return false;
  }
  return true;
}

bool write_file_atomically(const std::string &path, const void *data, size_t size, pack_error *error) {
  atomic_file file(path);
  if (!file.open(error)) return false;
  if (size > 0 && fwrite(data, 1, size, file.stream()) != size) {
    *error = make_pack_error(pack_fault::output, "can't write " + path + ": " + strerror(errno));
    return false;
  }
  return file.commit(error);
}
