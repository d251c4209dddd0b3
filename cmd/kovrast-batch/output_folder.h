// A file's output folder. It holds files only: the folders inside it are
// other files' folders (a file "a.dcc" beside a folder "a/" of DCC files),
// so what it holds and what --force removes are its files alone.
#ifndef KOVRAST_BATCH_OUTPUT_FOLDER_H
#define KOVRAST_BATCH_OUTPUT_FOLDER_H

#include <cstdint>
#include <string>
#include <vector>

#include "dcc_output_names.h"

constexpr const char *PALETTE_NAME = DCC_PALETTE_FILE_NAME;  // the name kovrast reads its palette from
constexpr const char *REPORT_NAME = DCC_REPORT_FILE_NAME;

// A failure and its errno, so that a full disk can be told from one bad folder.
struct folder_error {
  std::string message;
  int error_number = 0;
};

// Whether an error number means that nothing more can be written on that
// file system: no space, no quota left, or read-only.
bool storage_exhausted(int error_number);

// *holds: whether `folder` exists and holds anything other than folders.
// False with a message when it cannot be read.
bool holds_output(const std::string &folder, bool *holds, std::string *error);

// Creates `folder` and those above it; with `empty`, removes the files that
// it holds; then writes `palette` into it as act1.dat, whole or not at all.
bool prepare_folder(const std::string &folder, bool empty, const std::vector<uint8_t> &palette, folder_error *error);

#endif
