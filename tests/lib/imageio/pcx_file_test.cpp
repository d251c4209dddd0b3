// The PCX reader's own decoding of the run-length data, against the graphics
// library's reader (Allegro's load_pcx) on the same bytes: runs that end at a
// line's end and runs cut there, padding past the width, single bytes and
// runs of every length, and the palette's 6 high bits of each component.
#include <gtest/gtest.h>

#define ALLEGRO_NO_MAGIC_MAIN
#include <allegro.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "pcx_file.h"
#include "unpacked_folders.h"

namespace {

using namespace pack_test;

struct pcx_case {
  const char *name;
  int32_t width, height, line;       // line: bytes a line, padding included
  std::vector<uint8_t> data;         // the run-length data of every line
};

std::vector<uint8_t> pcx_file(const pcx_case &c) {
  std::vector<uint8_t> f(128 + c.data.size() + 769, 0);
  f[0] = 10, f[1] = 5, f[2] = 1, f[3] = 8, f[65] = 1;
  auto le16 = [&](size_t at, int v) { f[at] = static_cast<uint8_t>(v), f[at + 1] = static_cast<uint8_t>(v >> 8); };
  le16(8, c.width - 1), le16(10, c.height - 1), le16(66, c.line);
  for (size_t i = 0; i < c.data.size(); ++i) f[128 + i] = c.data[i];
  f[128 + c.data.size()] = 12;
  for (size_t i = 0; i < 768; ++i) f[128 + c.data.size() + 1 + i] = static_cast<uint8_t>(i * 7 + 3);
  return f;
}

const pcx_case cases[] = {
    {"single bytes", 3, 2, 3, {1, 2, 3, 4, 5, 6}},
    {"runs that end at each line's end", 4, 2, 4, {0xC4, 9, 0xC2, 7, 0xC2, 8}},
    {"a run cut at a line's end", 3, 2, 3, {0xC5, 9, 1, 2, 3}},
    {"padding past the width", 3, 2, 4, {1, 2, 3, 0xC1, 0, 0xC3, 4, 100}},
    {"a run into the padding", 3, 1, 6, {1, 0xC5, 77}},
    {"the longest run, and bytes of the top bits given as runs of one", 70, 1, 70, {0xFF, 12, 0xC1, 0xC0, 0xC1, 0xFF,
                                                                                    0xC5, 63}},
};

class PcxDecoding : public ::testing::TestWithParam<pcx_case> {};

TEST_P(PcxDecoding, GivesWhatTheGraphicsLibrarysReaderGives) {
  const pcx_case &c = GetParam();
  const std::vector<uint8_t> bytes = pcx_file(c);
  indexed_image got;
  palette8 palette6;
  pack_error error;
  ASSERT_TRUE(read_pcx_memory(bytes.data(), bytes.size(), "image.pcx", &got, &palette6, &error)) << error.text;

  temp_dir dir;
  const fs::path path = dir.path / "image.pcx";
  write_file(path, bytes);
  set_color_conversion(COLORCONV_NONE);
  PALETTE pal;
  BITMAP *bmp = load_pcx(path.c_str(), pal);
  ASSERT_NE(bmp, nullptr);
  ASSERT_EQ(got.width, bmp->w);
  ASSERT_EQ(got.height, bmp->h);
  for (int y = 0; y < bmp->h; ++y)
    for (int x = 0; x < bmp->w; ++x) EXPECT_EQ(got.at(x, y), bmp->line[y][x]) << x << ", " << y;
  for (int i = 0; i < 256; ++i)
    EXPECT_EQ(palette6[i], (rgb8{static_cast<uint8_t>(pal[i].r), static_cast<uint8_t>(pal[i].g),
                                 static_cast<uint8_t>(pal[i].b)}))
        << i;
  destroy_bitmap(bmp);
}

std::string case_name(const ::testing::TestParamInfo<pcx_case> &info) {
  std::string name;
  for (const char *p = info.param.name; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
}

void PrintTo(const pcx_case &c, std::ostream *out) { *out << c.name; }

INSTANTIATE_TEST_SUITE_P(Files, PcxDecoding, ::testing::ValuesIn(cases), case_name);

}  // namespace
