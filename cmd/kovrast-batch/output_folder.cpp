#include "output_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "atomic_file.h"
#include "output_names.h"

namespace fs = std::filesystem;

namespace {

// The staging folder's name inside the output folder: hidden, and never a
// DCC file's output folder, whose names all come from DCC file names.
constexpr char STAGING_PREFIX[] = ".kovrast-batch.tmp-";

bool failed(folder_error *error, const std::string &message, int error_number) {
  error->message = message;
  error->error_number = error_number;
  return false;
}

bool is_staging(const fs::directory_entry &entry) {
  std::error_code ec;
  return entry.is_directory(ec) && entry.path().filename().string().compare(0, sizeof STAGING_PREFIX - 1,
                                                                           STAGING_PREFIX) == 0;
}

}  // namespace

bool storage_exhausted(int error_number) {
  return error_number == ENOSPC || error_number == EDQUOT || error_number == EROFS;
}

bool files_in(const std::string &folder, std::vector<std::string> *names, std::string *error) {
  names->clear();
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return true;  // made, or refused, when its file is converted
  fs::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code type_ec;
    if (!it->is_directory(type_ec)) names->push_back(it->path().filename().string());
  }
  if (ec) {
    *error = "can't read the folder " + folder + ": " + ec.message();
    return false;
  }
  std::sort(names->begin(), names->end());
  return true;
}

folder_work::~folder_work() {
  if (!folder_.empty() && !done_) abandon();
  if (work_fd_ >= 0) close(work_fd_);
}

bool folder_work::begin(const std::string &out_dir, const std::string &relative, bool replace,
                        const std::vector<uint8_t> &palette, folder_error *error) {
  const std::string folder = (fs::path(out_dir) / relative).string();
  folder_ = folder;
  replace_ = replace;
  // Down from OUTDIR one folder at a time, each opened from the one above
  // without following a link, and the missing ones made on the way, so that
  // nothing is ever written outside OUTDIR and an abandoned conversion can
  // take back exactly the folders made for it.
  int dir = open(out_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return failed(error, "can't create the folder " + folder + ": " + std::strerror(errno), errno);
  std::string path = out_dir;
  for (size_t at = 0; at < relative.size();) {
    size_t end = relative.find('/', at);
    if (end == std::string::npos) end = relative.size();
    const std::string name = relative.substr(at, end - at);
    at = end + 1;
    if (name.empty() || name == ".") continue;
    path += (path.empty() || path.back() == '/' ? "" : "/") + name;
    if (mkdirat(dir, name.c_str(), 0777) == 0) made_.push_back(path);
    else if (errno != EEXIST) {  // EEXIST: there already, or made meanwhile for another file
      const int why = errno;
      close(dir);
      return failed(error, "can't create the folder " + path + ": " + std::strerror(why), why);
    }
    const int next = openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const int why = errno;
    close(dir);
    if (next < 0) {
      struct stat st;
      if (why == ELOOP || (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)))
        return failed(error, "can't create the folder " + folder + ": " + path + " is a symbolic link", ELOOP);
      return failed(error, "can't create the folder " + folder + ": " + std::strerror(why), why);
    }
    dir = next;
  }
  work_fd_ = dir;

  work_ = folder;
  std::vector<std::string> held;
  std::string message;
  if (!files_in(folder, &held, &message)) return failed(error, message, 0);
  if (!replace) {
    // What a conversion cut short left, without a report: no output, and
    // nothing of it is taken into this one.
    for (const std::string &name : held)
      if (is_batch_output(name)) unlink((folder + "/" + name).c_str());
    held.clear();
  }
  if (!held.empty()) {
    std::string staging = folder + "/" + STAGING_PREFIX + "XXXXXX";
    if (!mkdtemp(&staging[0]))
      return failed(error, "can't create a folder in " + folder + ": " + std::strerror(errno), errno);
    work_ = staging;
    staged_ = true;
    const int fd = openat(work_fd_, staging.substr(folder.size() + 1).c_str(),
                          O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return failed(error, "can't open the folder " + staging + ": " + std::strerror(errno), errno);
    close(work_fd_);
    work_fd_ = fd;
  }

  atomic_file copy(work_ + "/" + DCC_PALETTE_FILE_NAME);
  pack_error written;
  if (!copy.open(&written)) return failed(error, written.text, copy.error_number());
  if (!palette.empty() && fwrite(palette.data(), 1, palette.size(), copy.stream()) != palette.size())
    return failed(error, "can't write " + copy.path() + ": " + std::strerror(errno), errno);
  if (!copy.commit(&written)) return failed(error, written.text, copy.error_number());
  return true;
}

bool folder_work::finish(folder_error *error) {
  done_ = true;
  if (!staged_) {
    if (replace_) remove_stale_staging();
    return true;
  }
  if (swap_in(error)) return true;
  // The folder lacks its report, so it is not taken for finished output; what
  // did not come in goes.
  std::error_code ec;
  fs::remove_all(work_, ec);
  return false;
}

bool folder_work::swap_in(folder_error *error) {
  std::vector<std::string> fresh, old;
  std::string message;
  if (!files_in(work_, &fresh, &message) || !files_in(folder_, &old, &message)) return failed(error, message, 0);
  const auto in_place = [this](const std::string &name) { return folder_ + "/" + name; };
  const auto move_in = [&](const std::string &name) {
    return rename((work_ + "/" + name).c_str(), in_place(name).c_str()) == 0 ||
           failed(error, "can't move " + name + " into " + folder_ + ": " + std::strerror(errno), errno);
  };
  // Without its report the folder is not finished until the new one is in.
  if (unlink(in_place(DCC_REPORT_FILE_NAME).c_str()) != 0 && errno != ENOENT)
    return failed(error, "can't remove " + in_place(DCC_REPORT_FILE_NAME) + ": " + std::strerror(errno), errno);
  for (const std::string &name : old)
    if (is_batch_output(name) && !std::binary_search(fresh.begin(), fresh.end(), name) &&
        unlink(in_place(name).c_str()) != 0 && errno != ENOENT)
      return failed(error, "can't remove " + in_place(name) + ": " + std::strerror(errno), errno);
  // What the conversion wrote whole comes in; a temporary goes with the staging folder.
  for (const std::string &name : fresh)
    if (name != DCC_REPORT_FILE_NAME && is_final_output(name) && !move_in(name)) return false;
  if (std::binary_search(fresh.begin(), fresh.end(), std::string(DCC_REPORT_FILE_NAME)) &&
      !move_in(DCC_REPORT_FILE_NAME))
    return false;
  std::error_code ec;
  fs::remove_all(work_, ec);
  remove_stale_staging();
  return true;
}

void folder_work::remove_stale_staging() {
  std::error_code ec;
  fs::directory_iterator it(folder_, ec), end;
  std::vector<fs::path> stale;
  for (; !ec && it != end; it.increment(ec))
    if (is_staging(*it)) stale.push_back(it->path());
  for (const fs::path &p : stale) fs::remove_all(p, ec);
}

void folder_work::fail() {
  done_ = true;
  std::error_code ec;
  if (staged_) {
    fs::remove_all(work_, ec);
    return;
  }
  // In place: a folder whose report came in keeps what it holds, the report
  // saying why, but the temporaries of processes cut short; one without a
  // report holds no output, and what this conversion wrote goes.
  if (work_.empty()) return;
  struct stat st;
  if (lstat((work_ + "/" + DCC_REPORT_FILE_NAME).c_str(), &st) != 0) {
    remove_written();
    return;
  }
  std::vector<std::string> names;
  std::string message;
  if (files_in(work_, &names, &message))
    for (const std::string &name : names)
      if (is_batch_output(name) && !is_final_output(name)) unlink((work_ + "/" + name).c_str());
}

void folder_work::remove_written() {
  std::vector<std::string> names;
  std::string message;
  if (files_in(work_, &names, &message))
    for (const std::string &name : names)
      if (is_batch_output(name)) unlink((work_ + "/" + name).c_str());
  // Innermost first; a folder that holds anything else stays.
  for (auto it = made_.rbegin(); it != made_.rend(); ++it)
    if (rmdir(it->c_str()) != 0) break;
}

void folder_work::abandon() {
  done_ = true;
  std::error_code ec;
  if (staged_) {
    fs::remove_all(work_, ec);
    // Innermost first; a folder that holds anything else stays.
    for (auto it = made_.rbegin(); it != made_.rend(); ++it)
      if (rmdir(it->c_str()) != 0) break;
  } else if (!work_.empty()) {
    remove_written();
  }
}
