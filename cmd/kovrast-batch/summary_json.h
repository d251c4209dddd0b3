// The summary of a batch as one JSON object, for scripts (--json):
//
//   {"files": [{"input", "output" (its folder, OUTDIR/...), "status"
//     ("converted", "failed" or "not run"), "message" (why it failed, the
//     first line of its error text; "" otherwise), "directions" (from the
//     file's header; null when it cannot be read), "frames", "images"}, ...],
//    "totals": {"files", "converted", "failed", "not_run", "frames", "images"},
//    "seconds", "stopped" (why no further file was started; null when all were),
//    "skipped": [{"input", "why"}, ...] (what searched folders held under a
//    DCC name that is no file)}
//
// frames and images are those of converted files, 0 for the others, as the
// summary's text counts them.
#ifndef KOVRAST_BATCH_SUMMARY_JSON_H
#define KOVRAST_BATCH_SUMMARY_JSON_H

#include <string>
#include <vector>

#include "inputs.h"
#include "runner.h"

std::string summary_json(const std::vector<batch_file> &files, const batch_run &run, const std::string &out_dir,
                         const std::vector<skipped_entry> &skipped = {});

#endif
