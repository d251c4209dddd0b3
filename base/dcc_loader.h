#ifndef KOVRAST_DCC_LOADER_H
#define KOVRAST_DCC_LOADER_H

#include "dcc_record.h"

// Reads the whole file at `path` into a new zero-filled record. Returns the
// record (the caller releases it with dcc_release), or null with the reason in
// dcc_error. The contents are not looked at: an empty file loads.
dcc_file_rec *dcc_disk_load(const char *path);

#endif
