/*
 * Drives one input file from its output folder through conversion and optional exports to the
 * finished folder, without waiting for any process. The batch calls start, again later if told so,
 * then ended each time the process it was given ends; each step either starts the next process or
 * settles the result through converted or fail. in_child_ and exporting_ tell which process has
 * just ended and so which handler reads it. result_fd_ is the read end of a pipe, used first for a
 * conversion child and then for an export process. One deadline_ covers both processes.
 */
#include "file_pipeline.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <vector>

#include "dcc_format.h"
#include "dcc_output_names.h"
#include "file_conversion.h"
#include "frame_image_list.h"
#include "input_file.h"
#include "report_parser.h"

namespace {

// The batch reads the pipe only after the process has ended, so a message must fit in the pipe's
// buffer (64 KiB by default on Linux); a longer one would block the writer.
constexpr size_t EXPORT_MESSAGE_BYTES = 4096;  // what an export process reports, at most
constexpr size_t KOVRAST_STDERR_BYTES = 4096;  // what is kept of kovrast's standard error


// Reads until end of file or an error. On the non-blocking pipes used here EAGAIN also ends the
// loop, so a write end still open in some other process cannot hang the batch.
std::string read_available(int fd) {
  std::string text;
  char buffer[1024];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  return text;
}

}  // namespace

// Where a child's standard error goes: a memory file that cannot grow past
// `bytes` (writes beyond it fail), so that a child that talks without end
// costs nothing, and that needs no reading while the child runs.
class error_capture {
 public:
  explicit error_capture(size_t bytes) : bytes_(bytes) {
    fd_ = memfd_create("kovrast-stderr", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    // The size is set before the seals: once F_SEAL_GROW is on, the file could no longer be given
    // its length.
    if (fd_ >= 0 && (ftruncate(fd_, static_cast<off_t>(bytes)) != 0 ||
                     fcntl(fd_, F_ADD_SEALS, F_SEAL_GROW | F_SEAL_SHRINK) != 0)) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~error_capture() {
    if (fd_ >= 0) close(fd_);
  }
  // The object is the sole owner of the descriptor; a copy would close it a second time.
  error_capture(const error_capture &) = delete;
  error_capture &operator=(const error_capture &) = delete;

  int fd() const { return fd_; }  // -1 when none could be made: the child's standard error is then /dev/null
  // What the child wrote (the memory file is zeros past it).
  std::string text() const {
    std::string text(bytes_, '\0');
    // pread takes its own offset, since the child's writes move the one it shares with this
    // descriptor. If the child wrote the 10 bytes "disk full\n", 4096 bytes come back, the first
    // zero is at 10 and 10 characters are kept; with no zero found, all 4096 are.
    const ssize_t n = fd_ >= 0 ? pread(fd_, &text[0], bytes_, 0) : 0;
    text.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return text.substr(0, text.find('\0'));
  }

 private:
  size_t bytes_;
  int fd_ = -1;
};

// Both arguments are kept as references and must outlive the pipeline.
file_pipeline::file_pipeline(const batch_file &file, const run_settings &settings)
    : file_(file), settings_(settings) {}

// Closes the pipe that exports_ended leaves open, or that of a file abandoned midway. It is
// defined here because destroying errors_ needs the whole error_capture class, which the header
// only declares.
file_pipeline::~file_pipeline() {
  if (result_fd_ >= 0) close(result_fd_);
}

// Only records the outcome; the caller must still return done or false so that the batch stops
// waiting for this file.
void file_pipeline::fail(const std::string &why) {
  work_.fail();
  result_.state = file_state::failed;
  result_.why = first_line(why);
}

// A failure of the output folder's file system; past a full or read-only
// one, nothing more is started.
void file_pipeline::fail_output(const std::string &why, int error_number) {
  fail(why);
  if (storage_exhausted(error_number)) stops_batch_ = first_line(why);
}

// All steps have succeeded, yet the file counts as converted only if the folder can be finished. A
// failure of finish is recorded directly, so work_.fail() is not called after it.
void file_pipeline::converted() {
  folder_error fe;
  if (!work_.finish(&fe)) {
    result_.state = file_state::failed;
    result_.why = first_line(fe.message);
    if (storage_exhausted(fe.error_number)) stops_batch_ = result_.why;
    return;
  }
  result_.state = file_state::converted;
}

std::string file_pipeline::timed_out() const {
  return "timed out after " + std::to_string(settings_.timeout_seconds) + " s";
}

file_pipeline::started file_pipeline::start(process_pool &pool, bool may_wait, pid_t *pid) {
  // Returns true when the caller should return later, having dropped the report and the error
  // capture before taking the folder back. With may_wait false the same error is an ordinary
  // failure, as no other file would free a descriptor.
  const auto out_of_descriptors = [&](int error_number) {
    if (!may_wait || (error_number != EMFILE && error_number != ENFILE)) return false;
    report_.reset();
    errors_.reset();
    work_.abandon();
    return true;
  };
  folder_error fe;
  if (!work_.begin(settings_.out_dir, file_.folder, settings_.force, settings_.palette_bytes, &fe)) {
    if (out_of_descriptors(fe.error_number)) return started::later;
    fail_output(fe.message, fe.error_number);
    return started::done;
  }
  const std::string &folder = work_.work_folder();
  report_ = std::make_unique<atomic_file>(folder + "/" + DCC_REPORT_FILE_NAME);
  pack_error error;
  if (!report_->open(&error)) {
    if (out_of_descriptors(report_->error_number())) return started::later;
    fail_output(error.text, report_->error_number());
    return started::done;
  }
  errors_ = std::make_unique<error_capture>(KOVRAST_STDERR_BYTES);
  // Only a shortage of descriptors postpones the file; if the capture fails for another reason the
  // conversion goes on without its standard error.
  if (errors_->fd() < 0 && out_of_descriptors(errno)) return started::later;
  // Set once per start and passed to the export process too: with a limit of 60 s, a conversion
  // that takes 45 s leaves 15 s for the exports.
  if (settings_.timeout_seconds > 0)
    deadline_ = clock_type::now() + std::chrono::seconds(settings_.timeout_seconds);
  if (settings_.kovrast.empty()) return start_child(pool, out_of_descriptors, pid);
  const program_run run = {settings_.kovrast, {file_.source}, folder, work_.work_fd(), fileno(report_->stream()),
                           errors_->fd()};
  std::string spawn_error;
  if (!pool.spawn(run, deadline_, pid, &spawn_error)) {
    if (out_of_descriptors(errno)) return started::later;
    fail(spawn_error);
    return started::done;
  }
  return started::running;
}

file_pipeline::started file_pipeline::start_child(process_pool &pool,
                                                 const std::function<bool(int)> &out_of_descriptors, pid_t *pid) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    if (out_of_descriptors(errno)) return started::later;
    fail(std::string("can't start the conversion: ") + strerror(errno));
    return started::done;
  }
  child_conversion c;
  c.source = file_.source;
  c.folder = work_.work_folder();
  c.folder_fd = work_.work_fd();
  c.report_fd = fileno(report_->stream());
  c.error_fd = errors_->fd();
  c.result_fd = fds[1];
  c.palette = &settings_.palette;
  c.exports = &settings_.exports;
  const auto body = [&]() {
    close(fds[0]);
    return convert_in_child(c);
  };
  std::string error;
  // What the batch has buffered for its own output is written before the
  // child takes a copy of the buffer.
  fflush(stdout);
  const bool forked = pool.fork(body, deadline_, pid, &error);
  // Saved at once, because the close below may overwrite errno.
  const int fork_errno = errno;
  // The batch gives up its write end whether or not the fork worked; kept, it would cost a
  // descriptor per file and the pipe would never reach its end.
  close(fds[1]);
  if (!forked) {
    close(fds[0]);
    if (out_of_descriptors(fork_errno)) return started::later;
    fail("can't start the conversion: " + error);
    return started::done;
  }
  fcntl(fds[0], F_SETFL, O_NONBLOCK);
  result_fd_ = fds[0];
  // Stays true for the rest of the file's life: start_exports uses it to make the sprite alone.
  in_child_ = true;
  return started::running;
}

bool file_pipeline::commit_report() {
  pack_error error;
  const bool committed = report_->commit(&error);
  // Read before the reset, which destroys the object holding it.
  const int commit_errno = report_->error_number();
  report_.reset();
  if (!committed) fail_output(error.text, commit_errno);
  return committed;
}

// Judges the run by the records on the pipe first and the exit status second. A child killed after
// its "c" record has converted the file, so its report is committed and the reason reads "exports
// killed by ...".
bool file_pipeline::child_ended(process_pool &pool, const process_end &end, pid_t *pid) {
  errors_.reset();
  const child_told told = parse_child_text(read_available(result_fd_));
  close(result_fd_);
  result_fd_ = -1;
  const child_record &conversion = told.conversion, &exports = told.exports;
  result_.directions = told.directions;
  const int status = end.status;
  const std::string how = end.timed_out ? timed_out()
                          : WIFSIGNALED(status) ? "killed by " + signal_text(WTERMSIG(status))
                          : "";
  // Without a "c" or "f" record the report cannot be taken as complete and is dropped uncommitted.
  // A timeout or signal is named before the child's own reason, and the bare status comes last.
  if (conversion.kind != 'c' && conversion.kind != 'f') {
    report_.reset();
    if (!how.empty()) fail(how);
    else if (conversion.kind == 'o') fail(conversion.why);
    else fail("kovrast exited with status " + std::to_string(WEXITSTATUS(status)));
    return false;
  }
  if (!commit_report()) return false;
  if (conversion.kind == 'f') {
    fail(conversion.why);
    return false;
  }
  const export_choice &choice = settings_.exports;
  const bool in_memory = choice.png || choice.sheet || choice.gif;  // the exports the child makes
  if (!how.empty()) {
    fail(end.timed_out || !in_memory ? how : "exports " + how);
    return false;
  }
  result_.frames = conversion.n1;
  result_.images = conversion.n2;
  if (in_memory) {
    // Anything but "x" is a failure, including no record at all, where the reason is empty and the
    // exit status is told instead.
    if (exports.kind != 'x') {
      fail(exports.why.empty() ? "exports failed with status " + std::to_string(WEXITSTATUS(status)) : exports.why);
      return false;
    }
    // For example "c 128 120 0" followed by "x 10 0 0" gives 128 frames and 130 images.
    result_.images += exports.n1;
  }
  // The sprite is made from the folder, its report committed.
  if (choice.aseprite) return start_exports(pool, pid);
  converted();
  return false;
}

// A file has at most two processes, the conversion and then the exports; once exporting_ is set,
// both kinds of conversion end in exports_ended.
bool file_pipeline::ended(process_pool &pool, const process_end &end, pid_t *pid) {
  if (in_child_ && !exporting_) return child_ended(pool, end, pid);
  if (!exporting_) return kovrast_ended(pool, end, pid);
  exports_ended(end);
  return false;
}

bool file_pipeline::kovrast_ended(process_pool &pool, const process_end &end, pid_t *pid) {
  // What the header announces, read as every input is (without blocking, a
  // regular file only), since the program tells nothing of it.
  std::vector<uint8_t> header;
  std::string unread;
  if (read_input_head(file_.source, DCC_FILE_HEADER_BYTES, &header, &unread) == input_status::ok)
    result_.directions = announced_directions(header.data(), static_cast<int64_t>(header.size()));
  const std::string folder = work_.work_folder();
  const std::string said = first_line(errors_->text());
  errors_.reset();

  // A run that failed and said why on standard error could not write its
  // report (a full disk): that report is not kept, the reason is.
  const int status = end.status;
  const bool exited = WIFEXITED(status), failed = !exited || WEXITSTATUS(status) != 0;
  // A program that fails silently passes this test: its report is committed and searched for the
  // reason below. Text on standard error with status 0 is no failure.
  if (end.timed_out || WIFSIGNALED(status) || (failed && !said.empty())) {
    report_.reset();
    fail(end.timed_out           ? timed_out()
         : WIFSIGNALED(status) ? "killed by " + signal_text(WTERMSIG(status))
                               : "kovrast: " + said);
    return false;
  }
  pack_error commit_error;
  const bool committed = report_->commit(&commit_error);
  const int commit_errno = report_->error_number();
  report_.reset();
  if (!committed) {
    fail_output(commit_error.text, commit_errno);
    return false;
  }
  // The report, read once: what the run tells, the figures and the boxes.
  const std::string report = folder + "/" + DCC_REPORT_FILE_NAME;
  report_outcome read;
  pack_error read_error;
  // An unreadable report does not fail the file here; it only leaves the figures to the fallbacks
  // below and the boxes unknown.
  const bool readable = read_report_outcome(report, file_.source, &read, &read_error);
  if (failed) {
    std::string why = first_line(read.error_text);
    if (why.empty()) why = "kovrast exited with status " + std::to_string(WEXITSTATUS(status));
    fail(why);
    return false;
  }

  std::vector<frame_image> images;
  pack_error unlisted;
  if (!list_frame_images(folder, &images, &unlisted)) {
    fail(unlisted.text);
    return false;
  }
  const dcc_file_facts &facts = read.report.facts.facts;
  // With a whole report of 8 directions by 16 frames and 120 images on disk this gives 128 frames;
  // without one, 120. The product is taken in 64 bits so that it cannot overflow an int.
  result_.frames = read.whole ? int64_t{facts.directions} * facts.frames_per_dir : static_cast<int64_t>(images.size());
  result_.images = static_cast<int64_t>(images.size());
  directions_ = read.whole ? facts.directions : 0;
  boxes_ = read.report.direction_boxes;
  // Empty means that boxes_ can be used; otherwise start_exports passes null for the boxes, with
  // this text as the reason.
  boxes_unread_ = !readable    ? read_error.text
                  : read.whole ? ""
                               : report + ":" + std::to_string(read.problem.line) + ": " + read.problem.what;
  if (!settings_.exports.any()) {
    converted();
    return false;
  }
  return start_exports(pool, pid);
}

// Returns true once the process is under way. On false the file has already been failed, even for
// want of descriptors: unlike start, this step is not put off.
bool file_pipeline::start_exports(process_pool &pool, pid_t *pid) {
  const std::string folder = work_.work_folder();
  int fds[2];
  // O_CLOEXEC keeps the read end, which the batch holds meanwhile, out of the kovrast programs it
  // spawns for other files.
  if (pipe2(fds, O_CLOEXEC) != 0) {
    fail(std::string("can't start the exports: ") + strerror(errno));
    return false;
  }
  // The export process writes its files and reports on the pipe: the images
  // written, then the error text.
  const auto exports = [&]() {
    close(fds[0]);
    int64_t written = 0;
    std::string error;
    bool ok = false;
    try {
      // A forked child has already made the other exports from its frames, so only the sprite
      // remains; after a kovrast program, every chosen export is made from the folder.
      ok = in_child_ ? export_sprite(folder, settings_.exports, &written, &error)
                     : export_folder(folder, directions_, boxes_unread_.empty() ? &boxes_ : nullptr, boxes_unread_,
                                     settings_.palette, settings_.exports, &written, &error);
    } catch (const std::exception &e) {
      error = std::string("exports: ") + e.what();
    }
    write_all(fds[1], std::to_string(written) + "\n" + error.substr(0, EXPORT_MESSAGE_BYTES));
    return ok ? 0 : 1;
  };
  std::string error;
  const bool started = pool.fork(exports, deadline_, pid, &error);
  close(fds[1]);
  if (!started) {
    close(fds[0]);
    fail("can't start the exports: " + error);
    return false;
  }
  fcntl(fds[0], F_SETFL, O_NONBLOCK);
  // Nothing is lost by the assignment: child_ended has closed the earlier pipe, and a kovrast
  // program had none.
  result_fd_ = fds[0];
  exporting_ = true;
  return true;
}

void file_pipeline::exports_ended(const process_end &end) {
  const std::string text = read_available(result_fd_);
  const size_t line_end = text.find('\n');
  // "12\n" gives 12 and no error. A process killed before it wrote leaves an empty text, which
  // gives 0 and no error, and the status below decides.
  const int64_t written = std::atoll(text.substr(0, line_end).c_str());
  const std::string error = line_end == std::string::npos ? "" : text.substr(line_end + 1);
  const int status = end.status;
  if (end.timed_out) fail(timed_out());
  else if (WIFSIGNALED(status)) fail("exports killed by " + signal_text(WTERMSIG(status)));
  else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    fail(error.empty() ? "exports failed with status " + std::to_string(WEXITSTATUS(status)) : error);
  else {
    // Added only on success, so the files written by failed exports are not counted.
    result_.images += written;
    converted();
  }
}

void file_pipeline::abandon() {
  report_.reset();  // never committed
  work_.abandon();
}
