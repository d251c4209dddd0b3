// What a run refuses before anything runs in OUTDIR: a symbolic link where a
// folder of the output would be, since nothing is written outside OUTDIR;
// and folders of earlier runs that hold output (a report, or files that
// kovrast-batch does not write), unless --force, with which only those that
// hold files kovrast-batch does not write. Each is named (ten at most, then
// how many more), then why nothing is converted.
#ifndef KOVRAST_BATCH_EARLIER_OUTPUT_H
#define KOVRAST_BATCH_EARLIER_OUTPUT_H

#include <string>
#include <vector>

#include "inputs.h"

// -1 when nothing is in the way; otherwise the exit status, the refusals told.
int refuse_links(const std::vector<batch_file> &files, const std::string &out_dir);
int refuse_earlier_output(const std::vector<batch_file> &files, const std::string &out_dir, bool force);

// For --update: whether the output folder of `file` is up to date, as make
// tells a target: it holds a whole report of kovrast's that tells no failure, and
// the folder was last changed no earlier than the file and the palette were
// (`palette`: the palette file's path). A folder is written whole in place
// of the old one, so its time is that of its last conversion.
bool output_up_to_date(const batch_file &file, const std::string &out_dir, const std::string &palette);

#endif
