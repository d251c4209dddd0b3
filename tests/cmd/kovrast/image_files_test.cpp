// kovrast's frame images: the palette read from "act1.dat", the image file's
// name and what the library reads back, files that appear whole or not at
// all, and the text that names the images not written.
#define ALLEGRO_NO_MAGIC_MAIN
#include <allegro.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <ostream>
#include <string>
#include <vector>

#include "dcc_error.h"
#include "dcc_image_files.h"
#include "test_support.h"

namespace {

using test::bitmap_of;
using test::bitmap_ptr;

struct component {
  int r, g, b;
};
void expect_palette(const PALETTE &palette, const component (&expected)[256]) {
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(palette[i].r, expected[i].r) << "index " << i;
    EXPECT_EQ(palette[i].g, expected[i].g) << "index " << i;
    EXPECT_EQ(palette[i].b, expected[i].b) << "index " << i;
  }
}

// The names of every file in `dir`, sorted.
std::vector<std::string> files_in(const std::filesystem::path &dir) {
  std::vector<std::string> names;
  for (const auto &entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ImageFiles, ImageWithThePaletteOfTheFile) {
  test::temp_dir dir;
  test::in_directory cd(dir.path);
  // Bytes in file order: blue, green, red, each made 6 bits.
  test::write_file("act1.dat", test::palette_file({{7, 8, 16, 252}, {12, 255, 4, 3}}));
  bitmap_ptr frame{bitmap_of({"7c0", "c71"})};

  EXPECT_EQ(dcc_write_frame_image(nullptr, 0, 0, frame.bmp), DCC_IMAGE_WRITTEN);
  test::pcx_image image = test::load_image("d00-f000.pcx");
  ASSERT_TRUE(image.loaded);
  EXPECT_EQ(image.depth, 8);
  EXPECT_EQ(image.rows, (std::vector<std::string>{"7c0", "c71"}));
  component expected[256] = {};
  expected[7] = {63, 4, 2};
  expected[12] = {0, 1, 63};
  expect_palette(image.palette, expected);
  EXPECT_EQ(files_in(dir.path), (std::vector<std::string>{"act1.dat", "d00-f000.pcx"})) << "no temporary file";
}

TEST(ImageFiles, ShortPaletteFileGivesZeroPastItsEnd) {
  test::temp_dir dir;
  test::in_directory cd(dir.path);
  // Three whole entries and the blue byte of a fourth.
  test::write_file("act1.dat", {40, 80, 120, 44, 84, 124, 48, 88, 128, 252});
  bitmap_ptr frame{bitmap_of({"0123"})};

  EXPECT_EQ(dcc_write_frame_image(nullptr, 0, 0, frame.bmp), DCC_IMAGE_WRITTEN);
  test::pcx_image image = test::load_image("d00-f000.pcx");
  ASSERT_TRUE(image.loaded);
  EXPECT_EQ(image.rows, std::vector<std::string>{"0123"});
  component expected[256] = {};
  expected[0] = {30, 20, 10};
  expected[1] = {31, 21, 11};
  expected[2] = {32, 22, 12};
  expected[3] = {0, 0, 63};
  expect_palette(image.palette, expected);
}

// Without a palette file, and for a frame 0 pixels wide or high (which has no
// PCX form), no image is wanted: nothing is written and nothing said.
TEST(ImageFiles, SkippedWithoutAPaletteAndForEmptyFrames) {
  test::temp_dir dir;
  test::in_directory cd(dir.path);
  bitmap_ptr frame{bitmap_of({"12", "34"})};
  EXPECT_EQ(dcc_write_frame_image(nullptr, 0, 0, frame.bmp), DCC_IMAGE_SKIPPED);

  test::write_file("act1.dat", test::palette_file({}));
  for (const auto &size : {std::pair<int, int>{0, 3}, {3, 0}}) {
    bitmap_ptr empty{create_bitmap(size.first, size.second)};
    ASSERT_NE(empty.bmp, nullptr);
    EXPECT_EQ(dcc_write_frame_image(nullptr, 0, 0, empty.bmp), DCC_IMAGE_SKIPPED);
  }
  EXPECT_EQ(files_in(dir.path), std::vector<std::string>{"act1.dat"});
  EXPECT_EQ(dcc_error[0], 0);
}

struct name_case {
  int d, f;
  const char *name;
};
const name_case name_cases[] = {{0, 0, "d00-f000.pcx"}, {7, 12, "d07-f012.pcx"}, {31, 255, "d31-f255.pcx"}};

// The case as test output names it (the name, not its bytes).
void PrintTo(const name_case &c, std::ostream *os) { *os << c.name; }

class FrameFileName : public ::testing::TestWithParam<name_case> {};

// The file is named after the direction and the frame, and replaces a file
// of that name.
TEST_P(FrameFileName, NamesTheWrittenImage) {
  const name_case &c = GetParam();
  char name[DCC_FRAME_IMAGE_NAME_SIZE];
  dcc_frame_file_name(c.d, c.f, name);
  EXPECT_STREQ(name, c.name);

  test::temp_dir dir;
  test::in_directory cd(dir.path);
  test::write_file("act1.dat", test::palette_file({}));
  test::write_file(c.name, {'o', 'l', 'd'});
  bitmap_ptr frame{bitmap_of({"5"})};
  EXPECT_EQ(dcc_write_frame_image(nullptr, c.d, c.f, frame.bmp), DCC_IMAGE_WRITTEN);
  EXPECT_EQ(files_in(dir.path), (std::vector<std::string>{"act1.dat", c.name}));
  EXPECT_EQ(test::load_image(c.name).rows, std::vector<std::string>{"5"});
}

INSTANTIATE_TEST_SUITE_P(Numbers, FrameFileName, ::testing::ValuesIn(name_cases),
                         [](const ::testing::TestParamInfo<name_case> &info) {
                           return std::string(info.param.name).substr(0, 8).replace(3, 1, "_");
                         });

// Files of at most `bytes` bytes for the life of the object: a write past
// that fails (with EFBIG, the signal it would raise ignored).
struct file_size_limit {
  rlimit saved;
  void (*saved_handler)(int);
  explicit file_size_limit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved);
    saved_handler = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~file_size_limit() {
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, saved_handler);
  }
};

// A write that fails leaves a new name absent and an older file whole, and
// no temporary file behind, on both ways of writing.
TEST(ImageFiles, AFailedWriteLeavesNoPartOfTheImage) {
  test::temp_dir dir;
  test::in_directory cd(dir.path);
  const std::vector<uint8_t> older(40, 'o');
  test::write_file("d00-f001.pcx", older);
  const std::vector<unsigned char> image(1000, 'n');
  {
    file_size_limit limit(100);
    EXPECT_FALSE(dcc_write_whole_file("d00-f000.pcx", image.data(), image.size()));
    EXPECT_FALSE(dcc_write_whole_file("d00-f001.pcx", image.data(), image.size()));
  }
  EXPECT_EQ(files_in(dir.path), std::vector<std::string>{"d00-f001.pcx"});
  EXPECT_EQ(test::read_file("d00-f001.pcx"), older);

  // Without the limit both ways write the whole image.
  EXPECT_TRUE(dcc_write_whole_file("d00-f000.pcx", image.data(), image.size()));
  EXPECT_TRUE(dcc_write_whole_file("d00-f001.pcx", image.data(), image.size()));
  EXPECT_EQ(files_in(dir.path), (std::vector<std::string>{"d00-f000.pcx", "d00-f001.pcx"}));
  for (const char *name : {"d00-f000.pcx", "d00-f001.pcx"})
    EXPECT_EQ(test::read_file(name), std::vector<uint8_t>(image.begin(), image.end())) << name;
}

// The images not written: the first named, the others counted, after what
// the error text already holds.
TEST(ImageFiles, UnwrittenImagesAreNamedOnce) {
  const struct {
    int count;
    const char *text;
  } cases[] = {
      {0, ""},
      {1, "dcc_save_frame() : can't write d03-f017.pcx\n"},
      {2, "dcc_save_frame() : can't write d03-f017.pcx\ndcc_save_frame() : can't write 1 more image\n"},
      {9, "dcc_save_frame() : can't write d03-f017.pcx\ndcc_save_frame() : can't write 8 more images\n"},
  };
  for (const auto &c : cases) {
    test::record_ptr rec({});
    rec->unwritten = {c.count, 3, 17};
    dcc_error[0] = 0;
    dcc_note_unwritten(rec.get());
    EXPECT_EQ(std::string(dcc_error), c.text) << c.count;
  }
  // An earlier message stays.
  test::record_ptr rec({});
  rec->unwritten = {1, 0, 0};
  dcc_error_set("dcc_save_frame() : can't create final frame bitmap of 5 * 5 pixels\n");
  dcc_note_unwritten(rec.get());
  EXPECT_EQ(std::string(dcc_error),
            "dcc_save_frame() : can't create final frame bitmap of 5 * 5 pixels\n"
            "dcc_save_frame() : can't write d00-f000.pcx\n");
  dcc_error[0] = 0;
}

}  // namespace
