// The files of a batch: the DCC files named on the command line and those
// found below the folders named there, each with its own output folder.
#ifndef KOVRAST_BATCH_INPUTS_H
#define KOVRAST_BATCH_INPUTS_H

#include <filesystem>
#include <string>
#include <vector>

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

// Gathers the files of the operands in order: a file as given, a folder's
// files ending in ".dcc" below it at any depth (symbolic links to folders are
// not followed), sorted by path. bad_operand: an operand that does not exist;
// unreadable: a folder that cannot be read; *error says which.
gather_status gather_inputs(const std::vector<std::string> &operands, std::vector<batch_file> *files,
                            std::string *error);

// Drops repeats of one file for one folder, and returns a message for every
// pair of distinct files that would share an output folder (OUTDIR/folder/),
// naming both; none when every folder is a file's own.
std::vector<std::string> find_collisions(std::vector<batch_file> *files, const std::string &out_dir);

// OUTDIR/folder/, as messages show an output folder.
std::string shown_folder(const std::string &out_dir, const std::string &folder);

#endif
