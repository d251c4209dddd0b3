/*
 * Keeps the clamped memory cap that each new record copies at creation.
 */
#include "dcc_limits.h"

#include <atomic>

// Atomic, so one thread may set it while another creates records.
static std::atomic<int64_t> dcc_memory_cap_of_new_records{DCC_DEFAULT_MEMORY_CAP};

void dcc_set_default_memory_cap(int64_t bytes) {
  dcc_memory_cap_of_new_records = bytes < 0 ? 0 : bytes > DCC_MEMORY_CAP_LIMIT ? DCC_MEMORY_CAP_LIMIT : bytes;
}

int64_t dcc_default_memory_cap() { return dcc_memory_cap_of_new_records; }
