// Durability on request. Every file of a batch appears whole through a rename,
// but none is synced to the disk as it is written: one syncfs at the end
// flushes the whole file system of the output at once, which costs far less
// than a sync per file and also covers the images that kovrast writes.
#ifndef KOVRAST_BATCH_SYNC_OUTPUT_H
#define KOVRAST_BATCH_SYNC_OUTPUT_H

#include <string>

// Flushes the file system that holds `out_dir` to the disk. False with a
// message naming the folder when that fails.
bool sync_output(const std::string &out_dir, std::string *error);

#endif
