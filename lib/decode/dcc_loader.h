#ifndef KOVRAST_DECODE_DCC_LOADER_H
#define KOVRAST_DECODE_DCC_LOADER_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "dcc_record.h"

// Reads the whole file at `path` into a new zero-filled record. Returns the
// record (the caller releases it with dcc_release), or null with the reason in
// dcc_error. The contents are not looked at: an empty file loads.
dcc_file_rec *dcc_disk_load(const char *path);

// dcc_disk_load's reading, from `in`, a stream opened on `path` for binary
// reading, or null when it could not be opened (the loader's message for a
// file that can't be opened). Takes the stream and closes it. *failure, when
// given, is set on a failure: DCC_FAILURE_MEMORY when memory could not be
// had, DCC_FAILURE_DECODING for every other reason.
dcc_file_rec *dcc_stream_load(FILE *in, const char *path, dcc_failure_kind *failure = nullptr);

// The two steps of making a record, shared by the loader and by whatever
// decodes bytes already in memory: a zero-filled record (every count 0, every
// pointer and bitmap null), or null; then its image of `size` bytes (content
// not set; an empty image is still a valid block), 0 or 1 when it can't be had.
dcc_file_rec *dcc_new_record();
int dcc_new_image(dcc_file_rec *record, int32_t size);

// The loader's counterpart for a file image already in memory: a new
// zero-filled record owning a copy of its `size` bytes, or null with the
// reason in dcc_error (the memory can't be had, or the size does not fit the
// record's 32-bit count); *failure as dcc_stream_load sets it.
dcc_file_rec *dcc_memory_load(const uint8_t *data, size_t size, dcc_failure_kind *failure = nullptr);

#endif
