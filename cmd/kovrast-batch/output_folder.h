// A file's output folder. The folders inside it are other files' folders (a
// file "a.dcc" beside a folder "a/" of DCC files), so what it holds and what
// --force replaces are its files alone, and of those only the ones whose
// names kovrast-batch writes (output_names.h).
//
// A folder is finished when it holds report.txt: a conversion writes it last,
// so that a folder whose batch was killed outright is never taken for a
// finished one. A folder without report.txt holds no output: what a
// conversion cut short left there is removed by the next one.
#ifndef KOVRAST_BATCH_OUTPUT_FOLDER_H
#define KOVRAST_BATCH_OUTPUT_FOLDER_H

#include <cstdint>
#include <string>
#include <vector>

// A failure and its errno, so that a full disk can be told from one bad folder.
struct folder_error {
  std::string message;
  int error_number = 0;
};

// Whether an error number means that nothing more can be written on that
// file system: no space, no quota left, or read-only.
bool storage_exhausted(int error_number);

// The names of the files (not folders) in `folder`, sorted; none when it does
// not exist or is not a folder. False with a message when it cannot be read.
bool files_in(const std::string &folder, std::vector<std::string> *names, std::string *error);

// One file's conversion in its output folder. A folder without files is
// converted in place. A folder that holds earlier output (replacing it was
// asked for) gets the conversion in a staging folder inside it, and the
// earlier output stays until finish() swaps the new one in; so a conversion
// that fails, or is cut short, costs none of the earlier output.
class folder_work {
 public:
  folder_work() = default;
  ~folder_work();
  folder_work(const folder_work &) = delete;
  folder_work &operator=(const folder_work &) = delete;

  // Creates the folder `relative` below `out_dir` and the folders above it
  // that are missing, each opened from the one above without following a
  // link (a link on the way is refused, named), or a staging folder in it
  // where it holds files and `replace` is set; then writes `palette` there as
  // act1.dat, whole or not at all.
  bool begin(const std::string &out_dir, const std::string &relative, bool replace,
             const std::vector<uint8_t> &palette, folder_error *error);

  // Where the conversion goes: the folder itself, or its staging folder.
  const std::string &work_folder() const { return work_; }
  // The same, open: where a process is started, whatever becomes of the path.
  int work_fd() const { return work_fd_; }
  const std::string &folder() const { return folder_; }

  // The conversion succeeded. From a staging folder: the earlier report goes
  // first, then the earlier files that this run did not write again, then the
  // new files (not temporaries) come in by rename, report.txt last; the
  // staging folder goes, with those that a batch killed outright left
  // behind. False with a message when that fails part way: the folder is
  // then left without a report.
  bool finish(folder_error *error);

  // The conversion failed: a folder converted in place keeps what it holds
  // when its report came in (the report says why) but the temporaries of
  // processes cut short, and without a report loses all that this
  // conversion wrote, with the folders made for it; a staging folder is
  // removed with all it holds.
  void fail();

  // The batch was interrupted: what this conversion wrote is removed, with
  // the folders made for it that are left empty.
  void abandon();

 private:
  bool swap_in(folder_error *error);
  // The files of kovrast-batch's names in the folder converted in place, and
  // the folders made for it that are left empty.
  void remove_written();
  // Where replacing was asked for: the staging folders that a batch killed
  // outright left behind.
  void remove_stale_staging();

  std::string folder_, work_;
  int work_fd_ = -1;
  bool replace_ = false, staged_ = false, done_ = false;
  std::vector<std::string> made_;  // folders created for this file, innermost last
};

#endif
