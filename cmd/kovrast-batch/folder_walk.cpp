#include "folder_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "shown_names.h"

namespace {

// A folder on the way down: its identity, to come back up to it, and the
// folders in it still to walk.
struct level {
  dev_t dev;
  ino_t ino;
  size_t path_size;  // of the walk's path while it is in this folder
  std::vector<std::string> folders;
  size_t next = 0;
};

class walk {
 public:
  walk(const std::string &root, const folder_visit &visit, bool pass_over_denied)
      : path_(root), visit_(visit), pass_over_denied_(pass_over_denied) {}
  ~walk() {
    if (dir_ >= 0) close(dir_);
  }

  bool run(std::string *error) {
    dir_ = open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_ < 0 || !enter()) return fail(error, errno);
    while (!levels_.empty()) {
      level &here = levels_.back();
      if (here.next < here.folders.size()) {
        const std::string name = here.folders[here.next++];
        const int child = openat(dir_, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child < 0) {
          if (errno == ENOENT || errno == ELOOP || errno == ENOTDIR) continue;  // gone, or no longer a folder
          if (errno == EACCES && pass_over_denied_) continue;
          const int why = errno;
          path_ += separator() + name;
          return fail(error, why);
        }
        path_ += separator() + name;
        close(dir_);
        dir_ = child;
        if (!enter()) return fail(error, errno);
        continue;
      }
      levels_.pop_back();
      if (levels_.empty()) break;
      // Back up to the folder it came from, which must be the one it left.
      const int parent = openat(dir_, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      struct stat st;
      const bool same = parent >= 0 && fstat(parent, &st) == 0 && st.st_dev == levels_.back().dev &&
                        st.st_ino == levels_.back().ino;
      close(dir_);
      dir_ = parent;
      path_.resize(levels_.back().path_size);
      if (!same) {
        *error = "can't read the folder " + shown_name(path_) + ": it moved while it was read";
        return false;
      }
    }
    return true;
  }

 private:
  const char *separator() const { return path_.empty() || path_.back() == '/' ? "" : "/"; }

  bool fail(std::string *error, int why) {
    *error = "can't read the folder " + shown_name(path_) + ": " + std::strerror(why);
    return false;
  }

  // Reads the folder just opened, hands it to the visit and keeps its folders
  // to walk next.
  bool enter() {
    struct stat st;
    if (fstat(dir_, &st) != 0) return false;
    level here{st.st_dev, st.st_ino, path_.size(), {}, 0};
    std::vector<walk_entry> entries;
    const int fd = dup(dir_);
    DIR *listing = fd >= 0 ? fdopendir(fd) : nullptr;
    if (!listing) {
      const int why = errno;
      if (fd >= 0) close(fd);
      errno = why;
      return false;
    }
    errno = 0;
    while (const dirent *e = readdir(listing)) {
      if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
      unsigned char type = e->d_type;
      if (type == DT_UNKNOWN) {
        struct stat entry;
        if (fstatat(dir_, e->d_name, &entry, AT_SYMLINK_NOFOLLOW) == 0) {
          if (S_ISDIR(entry.st_mode)) type = DT_DIR;
          else if (S_ISREG(entry.st_mode)) type = DT_REG;
          else if (S_ISLNK(entry.st_mode)) type = DT_LNK;
        }
      }
      if (type == DT_DIR) here.folders.emplace_back(e->d_name);
      entries.push_back({e->d_name, type});
      errno = 0;
    }
    const int why = errno;
    closedir(listing);
    if (why != 0) {
      errno = why;
      return false;
    }
    visit_(path_, dir_, entries);
    std::sort(here.folders.begin(), here.folders.end());
    levels_.push_back(std::move(here));
    return true;
  }

  std::string path_;  // the folder open, as `root` names it
  const folder_visit &visit_;
  const bool pass_over_denied_;
  std::vector<level> levels_;
  int dir_ = -1;
};

}  // namespace

bool walk_folders(const std::string &root, const folder_visit &visit, std::string *error, bool pass_over_denied) {
  return walk(root, visit, pass_over_denied).run(error);
}
