// One run at a time in an output tree: a run holds an exclusive flock on
// OUTDIR/.kovrast-batch.lock from before it looks at the earlier output
// until it ends, and removes the file then (the lock goes with the process
// however it ends; the file of a run killed outright is taken by the next).
// The file holds the process id of the run that holds it, for the message
// of a run that finds it taken.
#ifndef KOVRAST_BATCH_OUTDIR_LOCK_H
#define KOVRAST_BATCH_OUTDIR_LOCK_H

#include <string>

constexpr const char *OUTDIR_LOCK_NAME = ".kovrast-batch.lock";

class outdir_lock {
 public:
  outdir_lock() = default;
  ~outdir_lock();
  outdir_lock(const outdir_lock &) = delete;
  outdir_lock &operator=(const outdir_lock &) = delete;

  // Takes the lock of `out_dir` without waiting. False with a message: the
  // lock is held by another run (named, with its process), or cannot be made.
  bool take(const std::string &out_dir, std::string *error);
  // Gives it up now, the file removed.
  void release();

 private:
  std::string path_;
  int fd_ = -1;
};

#endif
