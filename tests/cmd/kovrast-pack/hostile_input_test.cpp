// Hostile input: PCX images whose header lies, PNG images whose data inflates
// on past their rows, special files in place of the inputs and the output,
// and signals in the middle of a run. Each must be refused (or survived)
// quickly, naming the file, and leave nothing behind.
#include <gtest/gtest.h>
#include <png.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstring>
#include <functional>

#include "atomic_file.h"
#include "frame_picture.h"
#include "gif_file.h"
#include "input_file.h"
#include "unpacked_folders.h"
#include "palette_file.h"
#include "pcx_file.h"
#include "png_file.h"
#include "png_read.h"

namespace {

using namespace pack_test;

// kovrast-pack under timeout(1): a run that blocks on a special file fails
// its test (status 124) instead of hanging the suite.
run_result pack(const std::vector<std::string> &args, const fs::path &cwd) {
  std::vector<std::string> command = {"60", KOVRAST_PACK_EXE};
  command.insert(command.end(), args.begin(), args.end());
  return run("/usr/bin/timeout", command, cwd);
}

// The size of the images the tests take: a direction box of 24 x 52 pixels.
const int32_t W = 24, H = 52;

indexed_image varied_image() {
  indexed_image im(W, H);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x)
      im.at(x, y) = static_cast<uint8_t>((x * 7 + y * 3) % 5 == 0 ? 0 : 1 + (x + y) % 200);
  return im;
}

void put16(std::vector<uint8_t> *bytes, size_t at, int v) {
  (*bytes)[at] = static_cast<uint8_t>(v & 0xff);
  (*bytes)[at + 1] = static_cast<uint8_t>(v >> 8);
}

// A PCX file made by hand: the header of a w x h image of `line` bytes a
// line, then `data` as the run-length data, then the palette marker and a
// palette of 768 bytes.
std::vector<uint8_t> hand_pcx(int w, int h, int line, const std::vector<uint8_t> &data) {
  std::vector<uint8_t> bytes(128, 0);
  bytes[0] = 10, bytes[1] = 5, bytes[2] = 1, bytes[3] = 8, bytes[65] = 1;
  put16(&bytes, 8, w - 1);
  put16(&bytes, 10, h - 1);
  put16(&bytes, 66, line);
  bytes.insert(bytes.end(), data.begin(), data.end());
  bytes.push_back(12);
  for (int i = 0; i < 768; ++i) bytes.push_back(static_cast<uint8_t>(i / 3));
  return bytes;
}

TEST(HostileInput, APcxMustHoldEveryLineBeforeItsPalette) {
  temp_dir dir;
  const fs::path file = dir.path / "d00-f000.pcx";
  write_pcx(file, varied_image(), test_palette());
  const std::vector<uint8_t> good = read_file(file);
  const std::vector<uint8_t> header(good.begin(), good.begin() + 128), palette(good.end() - 769, good.end());
  const std::vector<uint8_t> data(good.begin() + 128, good.end() - 769);
  auto joined = [](std::vector<uint8_t> a, const std::vector<uint8_t> &b, const std::vector<uint8_t> &c) {
    a.insert(a.end(), b.begin(), b.end());
    a.insert(a.end(), c.begin(), c.end());
    return a;
  };

  struct refusal {
    const char *name;
    std::vector<uint8_t> bytes;
    const char *what;
  };
  std::vector<uint8_t> short_line = good, negative = good, marker_early = data;
  put16(&short_line, 66, W - 1);
  put16(&negative, 4, 30);
  marker_early.push_back(12);
  // Every line a run of 24 pixels, but the last one's count is followed by
  // the palette marker, which a trusting reader takes as its value.
  std::vector<uint8_t> runs;
  for (int32_t y = 0; y < H - 1; ++y) runs.insert(runs.end(), {0xC0 | W, 5});
  runs.push_back(0xC0 | W);
  const std::vector<uint8_t> cut_in_a_run = hand_pcx(W, H, W, runs);
  const refusal cases[] = {
      // 897 bytes: the direction box in the header, no pixels at all.
      {"the header and the palette only", joined(header, {}, palette),
       "the PCX image's data ends in line 1 of 52, before its palette"},
      {"half of the data", joined(header, std::vector<uint8_t>(data.begin(), data.begin() + data.size() / 2), palette),
       "the PCX image's data ends in line "},
      {"a run whose value is the palette marker", cut_in_a_run, "the PCX image's data ends in line 52 of 52"},
      {"a marker byte between the data and the palette", joined(header, marker_early, palette),
       "the PCX image has bytes between its data and its palette"},
      {"lines shorter than the image", short_line, "a PCX image of 24 pixels a line that gives 23 bytes a line"},
      {"xmax before xmin", negative, "a PCX image whose header gives -6 x 52 pixels"},
      {"no palette", joined(header, data, {}), "the PCX image has no 256-colour palette at its end"},
  };
  for (const refusal &c : cases) {
    SCOPED_TRACE(c.name);
    write_file(file, c.bytes);
    indexed_image image;
    palette8 six;
    pack_error error;
    EXPECT_FALSE(read_pcx(file.string(), &image, &six, &error));
    EXPECT_EQ(error.fault, pack_fault::loader);
    EXPECT_EQ(error.text.compare(0, file.string().size() + 2, file.string() + ": "), 0) << error.text;
    EXPECT_NE(error.text.find(c.what), std::string::npos) << error.text;
  }

  // What the check lets through is what the graphics library reads: lines
  // padded past the width, and runs cut at a line's end.
  struct accepted {
    const char *name;
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> first_line;
  };
  std::vector<uint8_t> padded;
  for (int32_t y = 0; y < H; ++y) {
    for (int32_t x = 0; x < W; ++x) padded.insert(padded.end(), {0xC1, static_cast<uint8_t>(x + 1)});
    padded.insert(padded.end(), {0xC2, 99});
  }
  std::vector<uint8_t> counting(W), long_runs;
  for (int32_t x = 0; x < W; ++x) counting[static_cast<size_t>(x)] = static_cast<uint8_t>(x + 1);
  for (int32_t y = 0; y < H; ++y) long_runs.insert(long_runs.end(), {0xFF, 7});  // 63 pixels of 7 a line
  const accepted fine[] = {
      {"lines padded by two bytes", hand_pcx(W, H, W + 2, padded), counting},
      {"runs longer than a line", hand_pcx(W, H, W, long_runs), std::vector<uint8_t>(W, 7)},
  };
  for (const accepted &c : fine) {
    SCOPED_TRACE(c.name);
    write_file(file, c.bytes);
    indexed_image image;
    palette8 six;
    pack_error error;
    ASSERT_TRUE(read_pcx(file.string(), &image, &six, &error)) << error.text;
    ASSERT_EQ(image.width, W);
    ASSERT_EQ(image.height, H);
    EXPECT_EQ(std::vector<uint8_t>(image.pixels.begin(), image.pixels.begin() + W), c.first_line);
    EXPECT_EQ(std::vector<uint8_t>(image.pixels.end() - W, image.pixels.end()), c.first_line);
    EXPECT_EQ(six[4].r, 1);  // the palette's bytes divided by 4
  }

  // Too many pixels is told from the header, before any is allocated.
  write_file(file, good);
  indexed_image image;
  palette8 six;
  pack_error error;
  EXPECT_FALSE(read_pcx(file.string(), &image, &six, &error, 1000));
  EXPECT_NE(error.text.find("a PCX image of 24 x 52 pixels, more than the 1000 read"), std::string::npos) << error.text;
}

void put32(std::vector<uint8_t> *out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<uint8_t>(v >> shift));
}

void chunk(std::vector<uint8_t> *png, const char *type, const std::vector<uint8_t> &data) {
  put32(png, static_cast<uint32_t>(data.size()));
  const size_t start = png->size();
  png->insert(png->end(), type, type + 4);
  png->insert(png->end(), data.begin(), data.end());
  put32(png, static_cast<uint32_t>(crc32(0, png->data() + start, static_cast<uInt>(png->size() - start))));
}

// An 8-bit grey PNG of W x H, plain or interlaced, whose image data holds the
// filtered rows and then `extra` bytes more, all in stored blocks, so that the
// file is as large as what it inflates to.
std::vector<uint8_t> grey_png(bool interlaced, size_t extra) {
  std::vector<uint8_t> raw;
  auto rows = [&](int x0, int y0, int dx, int dy) {
    for (int y = y0; y < H; y += dy) {
      if (x0 >= W) break;
      raw.push_back(0);  // no filter
      for (int x = x0; x < W; x += dx) raw.push_back(static_cast<uint8_t>(x * 10 + y));
    }
  };
  if (interlaced) {
    const int passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                              {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    for (const auto &p : passes) rows(p[0], p[1], p[2], p[3]);
  } else {
    rows(0, 0, 1, 1);
  }
  raw.resize(raw.size() + extra, 0);
  std::vector<uint8_t> packed(compressBound(static_cast<uLong>(raw.size())));
  uLongf packed_size = static_cast<uLongf>(packed.size());
  EXPECT_EQ(compress2(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size()), 0), Z_OK);
  packed.resize(packed_size);

  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  std::vector<uint8_t> ihdr;
  put32(&ihdr, W);
  put32(&ihdr, H);
  ihdr.insert(ihdr.end(), {8, 0, 0, 0, static_cast<uint8_t>(interlaced ? 1 : 0)});
  chunk(&png, "IHDR", ihdr);
  chunk(&png, "IDAT", packed);
  chunk(&png, "IEND", {});
  return png;
}

TEST(HostileInput, APngCostsItsRowsNotTheDataPastThem) {
  for (bool interlaced : {false, true}) {
    SCOPED_TRACE(interlaced ? "interlaced" : "plain");
    struct one {
      size_t extra;
      bool read;
    };
    // A stream's end takes a few bytes after the last row; a megabyte more is
    // what an image inflating to gigabytes begins with.
    for (const one &c : {one{0, true}, one{1000, true}, one{size_t{1} << 20, false}}) {
      SCOPED_TRACE(c.extra);
      const std::vector<uint8_t> bytes = grey_png(interlaced, c.extra);
      png_picture picture;
      pack_error error;
      ASSERT_EQ(read_png_memory(bytes.data(), bytes.size(), "a.png", &picture, &error), c.read) << error.text;
      if (c.read) {
        EXPECT_EQ(picture.rgba.at(5, 7)[0], 57);
        EXPECT_EQ(picture.rgba.at(W - 1, H - 1)[0], static_cast<uint8_t>((W - 1) * 10 + H - 1));
      } else {
        EXPECT_EQ(error.text, "a.png: can't read the PNG image: image data runs on past its last row");
      }
    }
  }
}

// A FIFO at `path`, which no one writes: opening it for reading blocks.
void make_fifo(const fs::path &path) {
  fs::remove(path);
  ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
}

TEST(HostileInput, SpecialFilesAreRefusedWithoutBlocking) {
  struct special {
    const char *name;
    std::function<void(const fs::path &dir)> make;
    std::string out;  // the output's name in the folder
    std::string what;
  };
  const special cases[] = {
      {"report.txt a FIFO", [](const fs::path &d) { make_fifo(d / "first" / "report.txt"); }, "out.dcc",
       "kovrast-pack: first/report.txt: not a report: a FIFO, not a regular file"},
      {"report.txt a folder",
       [](const fs::path &d) {
         fs::remove(d / "first" / "report.txt");
         fs::create_directory(d / "first" / "report.txt");
       },
       "out.dcc", "kovrast-pack: first/report.txt: not a report: a directory, not a regular file"},
      {"act1.dat a FIFO", [](const fs::path &d) { make_fifo(d / "first" / "act1.dat"); }, "out.dcc",
       "kovrast-pack: first/act1.dat: not a palette file: a FIFO, not a regular file"},
      {"a PCX frame image a FIFO", [](const fs::path &d) { make_fifo(d / "first" / "d00-f001.pcx"); }, "out.dcc",
       "kovrast-pack: first/d00-f001.pcx: not a PCX image: a FIFO, not a regular file"},
      {"a PNG frame image a FIFO", [](const fs::path &d) { make_fifo(d / "first" / "d01-f000.png"); }, "out.dcc",
       "kovrast-pack: first/d01-f000.png: can't read the PNG image: a FIFO, not a regular file"},
      {"the output a FIFO", [](const fs::path &d) { make_fifo(d / "out.fifo"); }, "out.fifo",
       "kovrast-pack: out.fifo: can't be written: a FIFO, not a regular file"},
      {"the output a folder", [](const fs::path &d) { fs::create_directory(d / "out.d"); }, "out.d",
       "kovrast-pack: out.d: can't be written: a directory, not a regular file"},
      {"the output a symbolic link",
       [](const fs::path &d) {
         write_text(d / "target.dcc", "kept");
         fs::create_symlink("target.dcc", d / "link.dcc");
       },
       "link.dcc", "kovrast-pack: link.dcc: can't be written: a symbolic link, not a regular file"},
  };
  for (const special &c : cases) {
    SCOPED_TRACE(c.name);
    temp_dir dir;
    ASSERT_EQ(unpack(small_animation(2, 3), dir.path, "first"), "");
    c.make(dir.path);
    const auto before = std::distance(fs::directory_iterator(dir.path), fs::directory_iterator());
    const run_result r = pack({"first", c.out}, dir.path);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(c.what + "\n"), std::string::npos) << r.err;
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), before)
        << "a file is left behind";
    if (c.out == "link.dcc") {
      EXPECT_EQ(read_text(dir.path / "target.dcc"), "kept");
    }
  }

  // A symbolic link to a regular file is that file.
  temp_dir dir;
  ASSERT_EQ(unpack(small_animation(2, 3), dir.path, "first"), "");
  fs::rename(dir.path / "first" / "report.txt", dir.path / "report.txt");
  fs::create_symlink("../report.txt", dir.path / "first" / "report.txt");
  const run_result r = pack({"first", "out.dcc"}, dir.path);
  EXPECT_EQ(r.status, 0) << r.err;

  // The palette reader of the batch's --palette refuses one too.
  make_fifo(dir.path / "palette.fifo");
  palette8 palette;
  pack_error error;
  EXPECT_FALSE(read_palette_file((dir.path / "palette.fifo").string(), &palette, &error));
  EXPECT_EQ(error.fault, pack_fault::loader);
  EXPECT_EQ(error.text, "the palette " + (dir.path / "palette.fifo").string() + " is a FIFO, not a regular file");
}

TEST(HostileInput, AnInputLargerThanItsCapIsRefusedBeforeItIsRead) {
  temp_dir dir;
  const fs::path file = dir.path / "eleven";
  write_text(file, "eleven byte");
  std::vector<uint8_t> bytes;
  std::string reason;
  EXPECT_EQ(read_input_file(file.string(), 10, &bytes, &reason), input_status::refused);
  EXPECT_EQ(reason, "larger than 10 bytes");
  EXPECT_TRUE(bytes.empty());
  ASSERT_EQ(read_input_file(file.string(), 11, &bytes, &reason), input_status::ok) << reason;
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "eleven byte");
  // The head of a longer file is read, not refused (a palette file's first 768 bytes).
  ASSERT_EQ(read_input_head(file.string(), 6, &bytes, &reason), input_status::ok) << reason;
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "eleven");
  EXPECT_EQ(read_input_file((dir.path / "none").string(), 10, &bytes, &reason), input_status::not_opened);
  EXPECT_EQ(reason, "No such file or directory");
}

std::vector<std::string> temporary_files(const fs::path &dir) {
  std::vector<std::string> names;
  for (const auto &entry : fs::directory_iterator(dir))
    if (entry.path().filename().string().find(".tmp-") != std::string::npos)
      names.push_back(entry.path().filename().string());
  return names;
}

// Whether process `pid` holds open a file that it is writing in `dir`: one
// without a name yet (O_TMPFILE: "DIR/#INODE (deleted)") or a temporary one.
bool writing_in(pid_t pid, const fs::path &dir) {
  std::error_code ec;
  for (const auto &fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    const std::string target = fs::read_symlink(fd.path(), ec).string();
    if (target.rfind(dir.string() + "/", 0) != 0) continue;
    const std::string name = target.substr(dir.string().size() + 1);
    if (name.find('/') == std::string::npos &&
        (name.find(".tmp-") != std::string::npos || name.find(" (deleted)") != std::string::npos))
      return true;
  }
  return false;
}

// A child process, the writer of a command: `path` opened through an
// atomic_file (with the command's signal handling, or without), half written,
// then waiting to be ended. Returns once the child has written; -1 on failure.
pid_t start_writer(const fs::path &path, bool handle_signals) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    if (handle_signals) remove_temporary_files_on_signals();
    atomic_file out(path.string());
    pack_error error;
    if (!out.open(&error)) _exit(90);
    fputs("half of it", out.stream());
    fflush(out.stream());
    if (write(ready[1], "r", 1) != 1) _exit(91);
    for (;;) pause();
  }
  close(ready[1]);
  char byte = 0;
  const bool written = child > 0 && read(ready[0], &byte, 1) == 1;
  close(ready[0]);
  return written ? child : -1;
}

bool unnamed_files_in(const fs::path &dir) {
  const int fd = open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  close(fd);
  return true;
}

TEST(HostileInput, AWriterKilledOutrightLeavesNothing) {
  temp_dir dir;
  if (!unnamed_files_in(dir.path)) GTEST_SKIP() << dir.path << " holds no unnamed files (O_TMPFILE)";
  write_text(dir.path / "out.dcc", "the older file");
  for (const bool older : {false, true}) {
    SCOPED_TRACE(older ? "over an older file" : "a new file");
    if (!older) fs::remove(dir.path / "out.dcc");
    const pid_t child = start_writer(dir.path / "out.dcc", false);
    ASSERT_GT(child, 0);
    EXPECT_TRUE(writing_in(child, dir.path));
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(temporary_files(dir.path), std::vector<std::string>());
    if (older) {
      EXPECT_EQ(read_text(dir.path / "out.dcc"), "the older file");
    } else {
      EXPECT_FALSE(fs::exists(dir.path / "out.dcc"));
    }
    if (!older) write_text(dir.path / "out.dcc", "the older file");
  }
}

// Every writer tells a file it cannot write as an output error that names
// the file: a folder that is not there, and a final name that is a folder.
TEST(HostileInput, AFileThatCannotBeWrittenIsAnOutputErrorNamingIt) {
  temp_dir dir;
  fs::create_directory(dir.path / "taken");
  const indexed_image image(2, 2);
  const palette8 palette{};
  const struct {
    const char *name;
    std::function<bool(const std::string &, pack_error *)> write;
  } writers[] = {
      {"bytes", [](const std::string &path, pack_error *e) { return write_file_atomically(path, "x", 1, e); }},
      {"indexed PNG",
       [&](const std::string &path, pack_error *e) { return write_png_indexed(path, image, palette, true, e); }},
      {"exported PNG",
       [&](const std::string &path, pack_error *e) { return write_png_export(path, image, palette, e); }},
      {"GIF",
       [&](const std::string &path, pack_error *e) {
         return write_gif_animation(path, {image}, palette, 10, true, e);
       }},
  };
  for (const auto &w : writers) {
    for (const fs::path &path : {dir.path / "missing" / "out", dir.path / "taken"}) {
      SCOPED_TRACE(std::string(w.name) + " " + path.string());
      pack_error error;
      EXPECT_FALSE(w.write(path.string(), &error));
      EXPECT_EQ(error.fault, pack_fault::output);
      EXPECT_EQ(error.direction, -1);
      EXPECT_NE(error.text.find(path.string() + ": "), std::string::npos) << error.text;
    }
  }
  EXPECT_FALSE(fs::exists(dir.path / "missing"));
}

TEST(HostileInput, ACommittedFileReplacesTheOlderOneWholeAndLeavesNoOtherName) {
  temp_dir dir;
  const fs::path path = dir.path / "out.dcc";
  for (const char *text : {"first", "second, longer than the first"}) {
    pack_error error;
    ASSERT_TRUE(write_file_atomically(path.string(), text, strlen(text), &error)) << error.text;
    EXPECT_EQ(read_text(path), text);
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(dir.path)) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"out.dcc"});
  }
  // Made with the usual mode of a file for the user, whichever way it was written.
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(fs::status(path).permissions(), static_cast<fs::perms>(0666 & ~mask));
}

TEST(HostileInput, ASignalRemovesTheTemporaryFileAndEndsTheProcessByIt) {
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal_number));
    temp_dir dir;
    const pid_t child = start_writer(dir.path / "out.dcc", true);
    ASSERT_GT(child, 0);
    EXPECT_TRUE(writing_in(child, dir.path));
    kill(child, signal_number);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), signal_number);
    EXPECT_EQ(temporary_files(dir.path), std::vector<std::string>());
    EXPECT_FALSE(fs::exists(dir.path / "out.dcc"));
  }
}

TEST(HostileInput, KovrastPackInterruptedLeavesNoTemporaryFile) {
  temp_dir dir;
  // Enough frames that packing lasts well beyond the moment its temporary file appears.
  ASSERT_EQ(unpack(small_animation(32, 64), dir.path, "first"), "");
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal_number));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (chdir(dir.path.c_str()) != 0) _exit(126);
      freopen("/dev/null", "w", stdout);
      freopen("/dev/null", "w", stderr);
      execl(KOVRAST_PACK_EXE, KOVRAST_PACK_EXE, "first", "out.dcc", static_cast<char *>(nullptr));
      _exit(127);
    }
    int status = 0;
    bool seen = false, ended = false;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!seen && !ended && std::chrono::steady_clock::now() < give_up) {
      seen = writing_in(child, dir.path);
      if (!seen) ended = waitpid(child, &status, WNOHANG) == child;
    }
    if (seen) kill(child, signal_number);
    if (!ended) {
      ASSERT_EQ(waitpid(child, &status, 0), child);
    }
    ASSERT_TRUE(seen) << "kovrast-pack ended before it was seen writing its file";
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), signal_number);
    EXPECT_EQ(temporary_files(dir.path), std::vector<std::string>());
    EXPECT_FALSE(fs::exists(dir.path / "out.dcc"));
  }
}

TEST(HostileInput, ImagesOfFramesTheReportLacksAreNamedAndTheBackgroundCounted) {
  temp_dir dir;
  ASSERT_EQ(unpack(small_animation(2, 3), dir.path, "first"), "");
  const fs::path first = dir.path / "first";
  fs::copy_file(first / "d00-f000.pcx", first / "d00-f012.pcx");
  fs::copy_file(first / "d00-f000.pcx", first / "d02-f000.png");
  // Frame 1 as an RGB image: its background is told by index 0's colour.
  const indexed_image im = load_pcx_indexes(first / "d00-f001.pcx");
  const palette8 p = test_palette();
  png_layout s;
  s.width = im.width, s.height = im.height, s.colour_type = PNG_COLOR_TYPE_RGB;
  int64_t zeros = 0;
  for (int32_t y = 0; y < im.height; ++y) {
    std::vector<uint8_t> row;
    for (int32_t x = 0; x < im.width; ++x) {
      row.insert(row.end(), {p[im.at(x, y)].r, p[im.at(x, y)].g, p[im.at(x, y)].b});
      zeros += im.at(x, y) == 0;
    }
    s.rows.push_back(row);
  }
  fs::remove(first / "d00-f001.pcx");
  write_png(first / "d00-f001.png", s);

  const run_result r = pack({"first", "out.dcc"}, dir.path);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("kovrast-pack: first/d00-f012.pcx: not the image of a frame of the report; not read\n"
                       "kovrast-pack: first/d02-f000.png: not the image of a frame of the report; not read\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("kovrast-pack: pixels of index 0's colour taken as the background in images without alpha: " +
                       std::to_string(zeros) + "\n"),
            std::string::npos)
      << r.err;
  ASSERT_EQ(decode(dir.path / "out.dcc", dir.path / "again"), "");
  EXPECT_EQ(load_pcx_indexes(dir.path / "again" / "d00-f001.pcx").pixels, im.pixels);
}

}  // namespace
