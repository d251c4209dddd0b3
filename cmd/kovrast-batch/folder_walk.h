// A walk of a folder tree that holds one folder open at a time, going down by
// name (never through a link) and back up by "..", checked against the
// folder it came from, so that neither the depth of the tree nor the length
// of its paths is bound by the descriptors or by PATH_MAX; it keeps what
// each folder on the way down still holds to walk: memory linear in the
// depth.
#ifndef KOVRAST_BATCH_FOLDER_WALK_H
#define KOVRAST_BATCH_FOLDER_WALK_H

#include <functional>
#include <string>
#include <vector>

struct walk_entry {
  std::string name;
  unsigned char type;  // DT_REG, DT_DIR, DT_LNK, ... as readdir gives it; DT_UNKNOWN when lstat could not tell
};

// A folder reached: its path (`root` joined with the names below it), the
// folder open (for fstatat and the like on its entries), and its entries.
using folder_visit = std::function<void(const std::string &path, int folder_fd, const std::vector<walk_entry> &)>;

// Walks `root` (followed when it is a link) and every folder below it, each
// folder's subfolders in the order of their names. A folder that vanishes or
// becomes a link meanwhile is passed over, and so is one that may not be
// read where `pass_over_denied`. False with a message naming the folder when
// one cannot be read.
bool walk_folders(const std::string &root, const folder_visit &visit, std::string *error,
                  bool pass_over_denied = false);

#endif
