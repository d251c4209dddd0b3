#include "inputs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cerrno>
#include <cstring>
#include <map>
#include <system_error>

#include "input_file.h"
#include "palette_file.h"
#include "shown_names.h"

namespace fs = std::filesystem;

bool has_dcc_extension(const std::string &name) {
  static const char ext[] = ".dcc";
  const size_t n = sizeof ext - 1;
  if (name.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(name[name.size() - n + i])) != ext[i]) return false;
  return true;
}

std::string output_folder_of(const fs::path &relative) {
  fs::path folder = relative;
  const std::string stem = relative.stem().string();
  if (!stem.empty() && stem.find_first_not_of('.') != std::string::npos) folder.replace_extension();
  return folder.string();
}

namespace {

bool add_file(const fs::path &path, const std::string &shown, const std::string &folder, std::vector<batch_file> *files,
              std::string *error) {
  std::error_code ec;
  fs::path canonical = fs::canonical(path, ec);
  if (ec) {
    *error = "can't read " + shown_name(shown) + ": " + ec.message();
    return false;
  }
  files->push_back({shown, fs::absolute(path).lexically_normal().string(), canonical.string(), folder});
  return true;
}

// Why an entry with a DCC name is no file to convert; empty when it is one,
// or is a folder (searched, or a link to one: not followed). `name` is in
// the folder open as `dir`.
std::string not_a_file(int dir, const char *name) {
  struct stat st;
  if (fstatat(dir, name, &st, 0) != 0) {
    if (errno == ELOOP) return "a link that loops";
    if (errno == ENOENT || errno == ENOTDIR) return "a link that leads nowhere";
    return std::strerror(errno);
  }
  if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) return "";
  return file_kind(st.st_mode) + ", not a regular file";
}

// A folder on the way down from the searched one: its identity, to come
// back up to it, and the folders in it still to search.
struct walk_level {
  dev_t dev;
  ino_t ino;
  size_t path_size;                     // of the walk's path while it is searched
  std::vector<std::string> folders;
  size_t next = 0;
};

// The search of one folder operand. It holds one folder open at a time,
// going down by name and back up by "..", checked against the folder it
// came from, so that neither the depth nor the length of a path is bound by
// the descriptors or by PATH_MAX, and it keeps what each folder on the way
// still holds to search: memory linear in the depth.
class folder_walk {
 public:
  folder_walk(const fs::path &root, std::vector<fs::path> *found,
              std::vector<std::pair<fs::path, std::string>> *left)
      : root_(root), path_(root.string()), found_(found), left_(left) {}
  ~folder_walk() {
    if (dir_ >= 0) close(dir_);
  }

  bool run(std::string *error) {
    dir_ = open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_ < 0) return fail(error, errno);
    if (!enter()) return fail(error, errno);
    while (!levels_.empty()) {
      walk_level &level = levels_.back();
      if (level.next < level.folders.size()) {
        const std::string name = level.folders[level.next++];
        const int child = openat(dir_, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const size_t size = path_.size();
        path_ += (path_.empty() || path_.back() == '/' ? "" : "/") + name;
        if (child < 0) {
          if (errno == ENOENT || errno == ELOOP || errno == ENOTDIR) {  // gone, or no longer a folder
            path_.resize(size);
            continue;
          }
          return fail(error, errno);
        }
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
      if (parent < 0 || fstat(parent, &st) != 0 || st.st_dev != levels_.back().dev ||
          st.st_ino != levels_.back().ino) {
        if (parent >= 0) close(parent);
        path_.resize(levels_.back().path_size);
        *error = "can't read the folder " + shown_name(path_) + ": it moved while it was searched";
        return false;
      }
      close(dir_);
      dir_ = parent;
      path_.resize(levels_.back().path_size);
    }
    return true;
  }

 private:
  bool fail(std::string *error, int why) {
    *error = "can't read the folder " + shown_name(path_) + ": " + std::strerror(why);
    return false;
  }

  // Reads the folder just opened: its DCC files, what it holds under a DCC
  // name that is no file, and its folders, to search next in order.
  bool enter() {
    struct stat st;
    if (fstat(dir_, &st) != 0) return false;
    walk_level level{st.st_dev, st.st_ino, path_.size(), {}, 0};
    const int fd = dup(dir_);
    DIR *listing = fd >= 0 ? fdopendir(fd) : nullptr;
    if (!listing) {
      if (fd >= 0) close(fd);
      return false;
    }
    errno = 0;
    while (const dirent *e = readdir(listing)) {
      const char *name = e->d_name;
      if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) continue;
      unsigned char type = e->d_type;
      if (type == DT_UNKNOWN) {
        struct stat entry;
        type = fstatat(dir_, name, &entry, AT_SYMLINK_NOFOLLOW) != 0 ? DT_UNKNOWN
               : S_ISDIR(entry.st_mode)                             ? DT_DIR
               : S_ISREG(entry.st_mode)                             ? DT_REG
               : S_ISLNK(entry.st_mode)                             ? DT_LNK
                                                                    : DT_UNKNOWN;
      }
      if (type == DT_DIR) level.folders.emplace_back(name);
      if (!has_dcc_extension(name)) continue;
      const fs::path path = fs::path(path_) / name;
      std::string why = type == DT_REG ? "" : type == DT_DIR ? "" : not_a_file(dir_, name);
      const bool file = type == DT_REG || (type != DT_DIR && why.empty() && is_file_behind(name));
      if (file && fs::absolute(path).native().size() >= PATH_MAX)
        why = "a path longer than PATH_MAX (" + std::to_string(PATH_MAX) + " bytes)";
      if (!why.empty()) left_->emplace_back(path, why);
      else if (file) found_->push_back(path);
      errno = 0;
    }
    const int why = errno;
    closedir(listing);
    if (why != 0) {
      errno = why;
      return false;
    }
    std::sort(level.folders.begin(), level.folders.end());
    levels_.push_back(std::move(level));
    return true;
  }

  // Whether a link with a DCC name leads to a regular file.
  bool is_file_behind(const char *name) const {
    struct stat st;
    return fstatat(dir_, name, &st, 0) == 0 && S_ISREG(st.st_mode);
  }

  const fs::path root_;
  std::string path_;  // the folder open, as the user's operand names it
  std::vector<fs::path> *found_;
  std::vector<std::pair<fs::path, std::string>> *left_;
  std::vector<walk_level> levels_;
  int dir_ = -1;
};

gather_status gather_folder(const fs::path &root, std::vector<batch_file> *files, std::vector<skipped_entry> *skipped,
                            std::string *error) {
  std::vector<fs::path> found;
  std::vector<std::pair<fs::path, std::string>> left;
  if (!folder_walk(root, &found, &left).run(error)) return gather_status::unreadable;
  std::sort(found.begin(), found.end());
  for (const fs::path &path : found) {
    const fs::path relative = path.lexically_relative(root);
    if (!add_file(path, (root / relative).string(), output_folder_of(relative), files, error))
      return gather_status::unreadable;
  }
  std::sort(left.begin(), left.end());
  for (const auto &[path, why] : left) skipped->push_back({(root / path.lexically_relative(root)).string(), why});
  return gather_status::ok;
}

}  // namespace

gather_status gather_inputs(const std::vector<std::string> &operands, std::vector<batch_file> *files,
                            std::vector<skipped_entry> *skipped, std::string *error) {
  for (const std::string &operand : operands) {
    std::error_code ec;
    const fs::file_status status = fs::status(operand, ec);
    if (!fs::exists(status)) {
      *error = shown_name(operand) + ": " + (ec ? ec.message() : "no such file or folder");
      return gather_status::bad_operand;
    }
    if (fs::is_directory(status)) {
      gather_status s = gather_folder(operand, files, skipped, error);
      if (s != gather_status::ok) return s;
    } else if (struct stat st; stat(operand.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
      *error = shown_name(operand) + ": " + file_kind(st.st_mode) + ", not a regular file";
      return gather_status::bad_operand;
    } else if (!add_file(operand, operand, output_folder_of(fs::path(operand).filename()), files, error)) {
      return gather_status::unreadable;
    }
  }
  return gather_status::ok;
}

std::string shown_folder(const std::string &out_dir, const std::string &folder) {
  return (fs::path(out_dir) / folder).string() + "/";
}

std::vector<std::string> find_collisions(std::vector<batch_file> *files, const std::string &out_dir) {
  std::vector<std::string> messages;
  std::map<std::string, size_t> owner;  // output folder -> the file converted there
  std::vector<batch_file> kept;
  for (batch_file &file : *files) {
    auto [at, fresh] = owner.emplace(file.folder, kept.size());
    if (fresh) {
      kept.push_back(std::move(file));
      continue;
    }
    const batch_file &first = kept[at->second];
    if (first.identity == file.identity) continue;
    messages.push_back(shown_name(first.shown) + " and " + shown_name(file.shown) + " would both be converted in " +
                       shown_name(shown_folder(out_dir, file.folder)));
  }
  *files = std::move(kept);
  return messages;
}

bool read_palette_input(const std::string &path, std::vector<uint8_t> *bytes, palette8 *colours, std::string *error,
                        std::string *warning) {
  std::string reason;
  switch (read_input_file(path, PALETTE_FILE_BYTES, bytes, &reason)) {
    case input_status::ok: break;
    case input_status::not_opened: *error = "can't open the palette " + shown_name(path) + ": " + reason; return false;
    case input_status::refused: *error = "the palette " + shown_name(path) + " is " + reason; return false;
    case input_status::failed: *error = "can't read the palette " + shown_name(path) + ": " + reason; return false;
  }
  if (bytes->empty()) {
    *error = "the palette " + shown_name(path) + " is empty";
    return false;
  }
  *colours = palette_from_bytes(*bytes);
  if (bytes->size() < static_cast<size_t>(PALETTE_FILE_BYTES))
    *warning = "the palette " + shown_name(path) + " holds " + std::to_string(bytes->size()) + " of " +
               std::to_string(PALETTE_FILE_BYTES) + " bytes: the colours past its end are black";
  return true;
}
