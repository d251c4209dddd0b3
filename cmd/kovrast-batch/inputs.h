// The inputs of a batch: the DCC files named on the command line and those
// found below the folders named there, each with its own output folder; and
// the palette file.
#ifndef KOVRAST_BATCH_INPUTS_H
#define KOVRAST_BATCH_INPUTS_H

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "image.h"

struct batch_file {
  std::string shown;     // the path as the user knows it: the operand, or the operand folder joined with the path below it
  std::string source;    // the absolute path given to kovrast, whose working directory is the output folder
  std::string identity;  // the canonical path, which tells one file given twice
  std::string folder;    // the output folder below OUTDIR, a relative path
};

// Whether a file name ends in ".dcc", in any case.
bool has_dcc_extension(const std::string &name);

// The output folder of a file at `relative` below its operand folder (or of a
// file given alone, its name): the same path without the extension. A name
// whose extension is all of it but dots (".dcc", "..dcc") keeps its whole
// name, so that no folder is ever OUTDIR itself or above it.
std::string output_folder_of(const std::filesystem::path &relative);

enum class gather_status { ok, bad_operand, unreadable };

// An entry of a searched folder that has a DCC file's name but cannot be
// converted: a link that leads nowhere or loops, or what is not a regular
// file (a FIFO, a device, a socket).
struct skipped_entry {
  std::string shown;  // as batch_file::shown
  std::string why;
};

// Gathers the files of the operands in order: a file as given, a folder's
// files ending in ".dcc" below it at any depth (symbolic links to folders are
// not followed), sorted by path; what such a folder holds under a DCC name
// that is no file, or whose path is too long to be opened by it (PATH_MAX),
// goes to *skipped. A folder is searched one folder open at a time, in
// memory linear in its depth. bad_operand: an operand that does not
// exist or is not a regular file or folder; unreadable: a folder that cannot
// be read; *error says which.
gather_status gather_inputs(const std::vector<std::string> &operands, std::vector<batch_file> *files,
                            std::vector<skipped_entry> *skipped, std::string *error);

// Drops repeats of one file for one folder, and returns a message for every
// pair of distinct files that would share an output folder (OUTDIR/folder/),
// naming both; none when every folder is a file's own.
std::vector<std::string> find_collisions(std::vector<batch_file> *files, const std::string &out_dir);

// OUTDIR/folder/, as messages show an output folder.
std::string shown_folder(const std::string &out_dir, const std::string &folder);

// The palette file, read once, as every input is read (input_file.h): opened
// without blocking, and only a regular file (or a link to one), so that a
// FIFO or a device is refused rather than waited on. 0 bytes, or more than
// 768, is not a palette: refused. Fewer is read as kovrast reads it, the
// colours past its end black, and *warning says so. *bytes: the file as it
// is, copied into every output folder; *colours: what the exports draw with.
bool read_palette_input(const std::string &path, std::vector<uint8_t> *bytes, palette8 *colours, std::string *error,
                        std::string *warning);

#endif
