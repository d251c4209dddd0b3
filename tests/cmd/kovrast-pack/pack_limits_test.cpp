// Folders that would take kovrast-pack past what it can do, through the built
// command: boxes past the writer's limits are refused from the report before
// any image is read, naming the report line and the limit; an allocation that
// fails (under a data-size limit) is told with what was being done and how
// much, with exit status 1 and no file left behind.
#include <gtest/gtest.h>

#include <functional>

#include "unpacked_folders.h"

namespace {

using namespace pack_test;

void replace_all(std::string *text, const std::string &from, const std::string &to) {
  for (size_t at = text->find(from); at != std::string::npos; at = text->find(from, at + to.size()))
    text->replace(at, from.size(), to);
}

// One frame of 2 x 2 pixels at (0, 0), its size and offsets in fields of 20 bits.
dcc_enc_file small_frame() {
  dcc_enc_file file;
  dcc_enc_direction d;
  for (int i = 1; i <= 4; ++i) d.width_codes[i] = 10;
  dcc_enc_frame frame;
  frame.width = frame.height = 2, frame.bottom_up = 1, frame.pixels = {1, 2, 3, 4};
  d.frames.push_back(frame);
  file.directions.push_back(d);
  return file;
}

// The report of small_frame() as kovrast prints it for a frame of side x side
// pixels; its image is removed, so that a refusal after reading would name it.
void grow_the_frame(const fs::path &folder, int side) {
  std::string text = read_text(folder / "report.txt");
  const std::string n = std::to_string(side), last = std::to_string(side - 1), cells = std::to_string((side + 3) / 4);
  replace_all(&text, "(0, 0)  --->  (1, 1)  =  2 * 2", "(0, 0)  --->  (" + last + ", " + last + ")  =  " + n + " * " + n);
  replace_all(&text, "= 1 * 1 = 1\n", "= " + cells + " * " + cells + " = " + std::to_string((side + 3) / 4 * ((side + 3) / 4)) + "\n");
  replace_all(&text, "KWEDO.DLL offsets   = 0, 1 ", "KWEDO.DLL offsets   = 0, " + last + " ");
  replace_all(&text, "      width          = 2\n", "      width          = " + n + "\n");
  replace_all(&text, "      height         = 2\n", "      height         = " + n + "\n");
  write_text(folder / "report.txt", text);
  fs::remove(folder / "d00-f000.pcx");
}

// Sixteen frames of 1000 x 1000 pixels (16 MB of images), each a diagonal.
dcc_enc_file large_frames() {
  dcc_enc_file file;
  dcc_enc_direction d;
  for (int f = 0; f < 16; ++f) {
    dcc_enc_frame frame;
    frame.width = frame.height = 1000, frame.bottom_up = 1;
    frame.pixels.assign(1000 * 1000, 0);
    for (int i = 0; i < 1000; ++i) frame.pixels[static_cast<size_t>(i) * 1001] = static_cast<uint8_t>(1 + f);
    d.frames.push_back(frame);
  }
  file.directions.push_back(d);
  return file;
}

TEST(PackLimits, WhatThePackingCannotHoldIsRefusedWithItsPlaceAndLimit) {
  struct hostile {
    const char *name;
    std::function<dcc_enc_file()> file;
    std::function<void(const fs::path &)> spoil;
    long data_kib;  // the data-size limit of kovrast-pack, 0 for none
    std::string what;
  };
  const hostile cases[] = {
      {"a frame box of 66000 x 66000 pixels", small_frame, [](const fs::path &f) { grow_the_frame(f, 66000); }, 0,
       "kovrast-pack: first/report.txt:10: the direction box of 66000 x 66000 pixels is wider or higher than the "
       "65535 pixels a side of a bitmap that the decoder makes\n"},
      {"a frame box of 50000 x 50000 pixels", small_frame, [](const fs::path &f) { grow_the_frame(f, 50000); }, 0,
       "kovrast-pack: first/report.txt:10: its 1 frames of 50000 x 50000 pixels take more than the 2146435072 bytes "
       "that decoding holds\n"},
      {"a frame of more cells than a direction's pixel buffer holds", small_frame,
       [](const fs::path &f) { grow_the_frame(f, 1200); }, 0,
       ": the frame box of 1200 x 1200 pixels makes 90000 cells, more than the 85000 pixel-buffer entries of a "
       "direction"},
      {"memory that runs out while packing", large_frames, [](const fs::path &) {}, 26000,
       "kovrast-pack: first: out of memory packing direction 0: it needs about 34000000 bytes (16 frames in a box of "
       "1000 x 1000 pixels)\n"},
      {"memory that runs out while reading the images", large_frames, [](const fs::path &) {}, 9000,
       "kovrast-pack: first/d00-f0"},
  };
  for (const hostile &c : cases) {
    SCOPED_TRACE(c.name);
#if defined(__SANITIZE_ADDRESS__)
    if (c.data_kib > 0) continue;  // the sanitizer's own mappings take more than the limit
#endif
    temp_dir dir;
    ASSERT_EQ(unpack(c.file(), dir.path, "first"), "");
    c.spoil(dir.path / "first");
    const auto before = std::distance(fs::directory_iterator(dir.path), fs::directory_iterator());
    const run_result r =
        c.data_kib > 0
            ? run("/bin/sh", {"-c", "ulimit -d " + std::to_string(c.data_kib) + " && exec \"$0\" \"$@\"",
                              KOVRAST_PACK_EXE, "first", "out.dcc"},
                  dir.path)
            : run(KOVRAST_PACK_EXE, {"first", "out.dcc"}, dir.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.what), std::string::npos) << r.err;
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), before)
        << "a file is left behind";
  }
}

}  // namespace
