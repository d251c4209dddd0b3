#include "output_folder.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "atomic_file.h"

namespace fs = std::filesystem;

bool storage_exhausted(int error_number) {
  return error_number == ENOSPC || error_number == EDQUOT || error_number == EROFS;
}

bool holds_output(const std::string &folder, bool *holds, std::string *error) {
  *holds = false;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    // A file where the folder should be: the folder can't be made, which the
    // conversion reports.
    return true;
  }
  fs::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code type_ec;
    if (!it->is_directory(type_ec)) {
      *holds = true;
      return true;
    }
  }
  if (ec) {
    *error = "can't read the folder " + folder + ": " + ec.message();
    return false;
  }
  return true;
}

namespace {
bool fail(folder_error *error, const std::string &message, int error_number) {
  error->message = message;
  error->error_number = error_number;
  return false;
}
}  // namespace

bool prepare_folder(const std::string &folder, bool empty, const std::vector<uint8_t> &palette, folder_error *error) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return fail(error, "can't create the folder " + folder + ": " + ec.message(), ec.value());
  if (!fs::is_directory(folder, ec))
    return fail(error, "can't create the folder " + folder + ": " + std::strerror(ENOTDIR), ENOTDIR);
  if (empty) {
    fs::directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
      std::error_code type_ec, remove_ec;
      if (it->is_directory(type_ec)) continue;
      fs::remove(it->path(), remove_ec);
      if (remove_ec)
        return fail(error, "can't remove " + it->path().string() + ": " + remove_ec.message(), remove_ec.value());
    }
    if (ec) return fail(error, "can't read the folder " + folder + ": " + ec.message(), ec.value());
  }

  atomic_file copy(folder + "/" + PALETTE_NAME);
  std::string message;
  if (!copy.open(&message)) return fail(error, message, copy.error_number());
  if (!palette.empty() && fwrite(palette.data(), 1, palette.size(), copy.stream()) != palette.size())
    return fail(error, "can't write " + copy.path() + ": " + std::strerror(errno), errno);
  if (!copy.commit(&message)) return fail(error, message, copy.error_number());
  return true;
}
