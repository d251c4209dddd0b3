#include "inputs.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <system_error>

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
    *error = "can't read " + shown + ": " + ec.message();
    return false;
  }
  files->push_back({shown, fs::absolute(path).lexically_normal().string(), canonical.string(), folder});
  return true;
}

gather_status gather_folder(const fs::path &root, std::vector<batch_file> *files, std::string *error) {
  std::vector<fs::path> found;
  std::error_code ec;
  fs::path last = root;  // the entry visited last: the folder that could not be opened, when one fails
  fs::recursive_directory_iterator it(root, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    last = it->path();
    if (!has_dcc_extension(last.filename().string())) continue;
    std::error_code type_ec;
    if (it->is_regular_file(type_ec)) found.push_back(last);
  }
  if (ec) {
    *error = "can't read the folder " + last.string() + ": " + ec.message();
    return gather_status::unreadable;
  }
  std::sort(found.begin(), found.end());
  for (const fs::path &path : found) {
    const fs::path relative = path.lexically_relative(root);
    if (!add_file(path, (root / relative).string(), output_folder_of(relative), files, error))
      return gather_status::unreadable;
  }
  return gather_status::ok;
}

}  // namespace

gather_status gather_inputs(const std::vector<std::string> &operands, std::vector<batch_file> *files,
                            std::string *error) {
  for (const std::string &operand : operands) {
    std::error_code ec;
    const fs::file_status status = fs::status(operand, ec);
    if (!fs::exists(status)) {
      *error = operand + ": " + (ec ? ec.message() : "no such file or folder");
      return gather_status::bad_operand;
    }
    if (fs::is_directory(status)) {
      gather_status s = gather_folder(operand, files, error);
      if (s != gather_status::ok) return s;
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
    messages.push_back(first.shown + " and " + file.shown + " would both be converted in " +
                       shown_folder(out_dir, file.folder));
  }
  *files = std::move(kept);
  return messages;
}
