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

#endif
