/*
 * Turns the operands of the command line into a list of files, each with its output folder, and
 * reads the palette. A folder operand is walked to the end before its files are sorted and added,
 * so the order doesn't depend on how the disk lists them. find_collisions then works on the
 * gathered list: it needs the canonical path and the output folder that add_file fills in for each
 * file.
 */
#include "inputs.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cerrno>
#include <cstring>
#include <map>
#include <system_error>

#include "folder_walk.h"
#include "input_file.h"
#include "palette_file.h"
#include "shown_names.h"

namespace fs = std::filesystem;

bool has_dcc_extension(const std::string &name) {
  static const char ext[] = ".dcc";
  const size_t n = sizeof ext - 1;
  if (name.size() < n) return false;
  // The cast matters: tolower is undefined for a negative char, which a byte above 0x7F can be.
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(name[name.size() - n + i])) != ext[i]) return false;
  return true;
}

std::string output_folder_of(const fs::path &relative) {
  fs::path folder = relative;
  const std::string stem = relative.stem().string();
  // "a/b.dcc" becomes "a/b". The stem of "..dcc" is "." and that of "...dcc" is "..": without this
  // check they would name OUTDIR itself and the folder above it.
  if (!stem.empty() && stem.find_first_not_of('.') != std::string::npos) folder.replace_extension();
  return folder.string();
}

namespace {

// Appends one file, whose output folder the caller has worked out. The canonical path is resolved
// through links and needs the file to exist, so a file that has vanished since it was listed fails
// here.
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
  // Flag 0 follows the link, so `st` describes its target, and a broken link fails with ENOENT
  // although its name is in the folder.
  if (fstatat(dir, name, &st, 0) != 0) {
    if (errno == ELOOP) return "a link that loops";
    if (errno == ENOENT || errno == ENOTDIR) return "a link that leads nowhere";
    return std::strerror(errno);
  }
  if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) return "";
  return file_kind(st.st_mode) + ", not a regular file";
}

gather_status gather_folder(const fs::path &root, std::vector<batch_file> *files, std::vector<skipped_entry> *skipped,
                            std::string *error) {
  std::vector<fs::path> found;
  std::vector<std::pair<fs::path, std::string>> left;
  const auto visit = [&](const std::string &folder, int dir, const std::vector<walk_entry> &entries) {
    for (const walk_entry &e : entries) {
      // A folder named "x.dcc" is no file here, but the walk still goes into it.
      if (e.type == DT_DIR || !has_dcc_extension(e.name)) continue;
      const fs::path path = fs::path(folder) / e.name;
      std::string why = e.type == DT_REG ? "" : not_a_file(dir, e.name.c_str());
      struct stat st;
      // not_a_file gives an empty reason for a folder too, so the target is looked at again: a
      // link to a folder is then neither found nor reported.
      const bool file = e.type == DT_REG || (why.empty() && fstatat(dir, e.name.c_str(), &st, 0) == 0 &&
                                             S_ISREG(st.st_mode));  // a link to a file
      // PATH_MAX counts the ending null, so a path of exactly that many bytes is already too long.
      // The absolute path is measured, as `source` is absolute even when the operand is short.
      if (file && fs::absolute(path).native().size() >= PATH_MAX)
        why = "a path longer than PATH_MAX (" + std::to_string(PATH_MAX) + " bytes)";
      if (!why.empty()) left.emplace_back(path, why);
      else if (file) found.push_back(path);
    }
  };
  // Folders that may not be read are not passed over: one of them ends the gathering before any
  // file of this root is added.
  if (!walk_folders(root.string(), visit, error)) return gather_status::unreadable;
  std::sort(found.begin(), found.end());
  for (const fs::path &path : found) {
    // The root's own name is left out of the output folder: "in/a/b.dcc" below "in" goes to "a/b".
    // Files of two operand folders can therefore claim the same one.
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
    // Follows links, so an operand that links to a folder is searched, unlike a link met inside
    // it.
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
      // A file named alone needs no ".dcc" ending, and its folders don't count: "in/a/x.dcc" goes
      // to "x".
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
    // The map keeps an index into `kept`, not a pointer, since push_back may move the elements.
    // kept.size() is the place the file takes if its folder is new.
    auto [at, fresh] = owner.emplace(file.folder, kept.size());
    if (fresh) {
      kept.push_back(std::move(file));
      continue;
    }
    const batch_file &first = kept[at->second];
    // The same file under two different folders stays twice, as only files with an equal folder
    // are compared here.
    if (first.identity == file.identity) continue;
    // Each later file is named against the first owner: three distinct files A, B and C give A
    // with B and A with C. The later ones are left out of *files.
    messages.push_back(shown_name(first.shown) + " and " + shown_name(file.shown) + " would both be converted in " +
                       shown_name(shown_folder(out_dir, file.folder)));
  }
  *files = std::move(kept);
  return messages;
}

bool read_palette_input(const std::string &path, std::vector<uint8_t> *bytes, palette8 *colours, std::string *error,
                        std::string *warning) {
  std::string reason;
  switch (read_input_file(path, DCC_PALETTE_FILE_BYTES, bytes, &reason)) {
    case input_status::ok: break;
    case input_status::not_opened: *error = "can't open the palette " + shown_name(path) + ": " + reason; return false;
    case input_status::refused: *error = "the palette " + shown_name(path) + " is " + reason; return false;
    case input_status::failed: *error = "can't read the palette " + shown_name(path) + ": " + reason; return false;
  }
  // Refused apart from a short file, which only warns: with missing colours read as black, an
  // empty file would pass as a wholly black palette.
  if (bytes->empty()) {
    *error = "the palette " + shown_name(path) + " is empty";
    return false;
  }
  *colours = dcc_palette_from_file_bytes(bytes->data(), bytes->size());
  if (bytes->size() < static_cast<size_t>(DCC_PALETTE_FILE_BYTES))
    *warning = "the palette " + shown_name(path) + " holds " + std::to_string(bytes->size()) + " of " +
               std::to_string(DCC_PALETTE_FILE_BYTES) + " bytes: the colours past its end are black";
  return true;
}
