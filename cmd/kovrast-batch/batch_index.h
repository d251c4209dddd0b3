// The index of an output tree: OUTDIR/index.json for scripts and
// OUTDIR/index.html for people, one entry per converted or failed file: the
// files of this run and the folders of earlier runs that hold a report.txt.
//
// index.json:
//   {"app": "kovrast-batch", "version", "files": [entry, ...]}, entries sorted
//   by folder, each:
//     folder      its output folder below OUTDIR ("monsters/WALK")
//     path        the input file as given to this run; null for a folder
//                 of an earlier run, whose input is not recorded
//     status      "converted" or "failed"; message: why it failed, the first
//                 line of its error text ("" when converted)
//     directions, frames, box {x, y, w, h}   from its report
//     sheet       null without sheet.png or a sheet.json that, with the
//                 further pages it names, places every frame, else {image
//                 (below OUTDIR), w, h: the first page; pages: [{image, w,
//                 h}, ...] every page in order; duration (ms), directions:
//                 [{direction, w, h (its box), frames, anchor {x, y}, cells:
//                 [[x, y, w, h, left, top, page], ...]}]}: frame f's pixels
//                 lie in page cells[f][6] at cells[f] (x, y, w, h), and at
//                 (left, top) in the direction box, as its page's JSON says
//     error       a failed file's whole error text, its lines joined by "\n"
//                 ("" when converted)
//     report      its report.txt below OUTDIR; null when the folder has none
//     gifs        its animations dDD.gif below OUTDIR, in order
//
//   A name that is not UTF-8 (folder, path) has beside it its bytes in
//   base64, "folder_bytes" and "path_bytes" (json_text.h: put_name); the
//   paths below a folder (sheet image, report, gifs) are its folder and
//   kovrast-batch's own names, and the page links them through folder_bytes.
//
//   A failed file's figures are only those its report read: directions and
//   frames once the file header was read whole (else null; frames null when
//   the header's count is negative), box always null, since the file's box is
//   finished only when every direction is decoded.
//
// index.html opens from the disk as it is (file://, no server, nothing
// fetched): its code and the same entries are inside it; the sheets are
// the images beside it.
#ifndef KOVRAST_BATCH_BATCH_INDEX_H
#define KOVRAST_BATCH_BATCH_INDEX_H

#include <string>
#include <vector>

#include "inputs.h"
#include "run_settings.h"

// Writes both files into `out_dir`, whole or not at all, from this run's
// files and results (`results[i]` of `files[i]`) and the folders of earlier
// runs. `duration_ms`: the frame time of this run's sheets. False with a
// message on the first failure.
// Whether `out_dir` holds an index.json that kovrast-batch wrote: a later
// run into it keeps the index current, with or without --index.
bool holds_batch_index(const std::string &out_dir);

bool write_batch_index(const std::string &out_dir, const std::vector<batch_file> &files,
                       const std::vector<file_result> &results, int duration_ms, std::string *error);

#endif
