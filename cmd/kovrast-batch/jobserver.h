// make's jobserver, which a job of `make -jN` shares with the other jobs: a
// pipe (or, from make 4.4, a named FIFO) that holds one byte, a token, for
// each job that may start beyond the first; a job takes tokens to run more
// at once and writes them back when done. make tells its jobs where it is
// in MAKEFLAGS: "--jobserver-auth=R,W" (the pipe's descriptors; make 4.2 and
// 4.3, "--jobserver-fds=R,W" before), or "--jobserver-auth=fifo:PATH".
//
// kovrast-batch takes at its start the tokens that are free then, up to
// what it would run without make, runs one file per token and one more, and
// gives every token back when it ends (or is ended by a signal it catches).
#ifndef KOVRAST_BATCH_JOBSERVER_H
#define KOVRAST_BATCH_JOBSERVER_H

#include <string>

class jobserver_tokens {
 public:
  jobserver_tokens() = default;
  jobserver_tokens(const jobserver_tokens &) = delete;
  jobserver_tokens &operator=(const jobserver_tokens &) = delete;
  ~jobserver_tokens() { give_back(); }

  // From the jobserver that `makeflags` names (MAKEFLAGS; null or none
  // named: no jobserver), takes up to `most` - 1 tokens without waiting.
  // The jobs to run: `most` without a jobserver, else one more than the
  // tokens taken. *warning: why a jobserver named could not be used (its
  // descriptors not passed down to the rule, a FIFO that cannot be
  // opened): then 1, as make itself runs such a job.
  int take(const char *makeflags, int most, std::string *warning);

  // Writes the tokens taken back to the jobserver; once.
  void give_back();

 private:
  int read_fd_ = -1, write_fd_ = -1;  // this process's own descriptions, closed at give_back()
  std::string tokens_;                // the bytes read, written back as they were
};

#endif
