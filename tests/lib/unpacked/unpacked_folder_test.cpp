// The unpacked folder: a frame's image chosen between its PCX and its PNG,
// the choice told as a value.
#include <gtest/gtest.h>

#include <png.h>

#include <chrono>

#include "unpacked_folder.h"
#include "unpacked_folders.h"

namespace {

using namespace pack_test;

const int w = twin_width, h = twin_height;
// References bind to the shared vectors rather than copying them; `indexes` is what the PCX holds,
// `by_colour` what the RGB PNG is expected to read back as.
const std::vector<uint8_t> &indexes = twin_indexes, &by_colour = twin_by_colour;

// Pixel (x, y) comes from entry y * w + x, unchecked, so `colours` must hold at least w * h
// entries in row order.
png_layout rgb_png(const std::vector<rgb8> &colours) {
  png_layout s;
  s.width = w, s.height = h, s.bit_depth = 8, s.colour_type = PNG_COLOR_TYPE_RGB;
  for (int y = 0; y < h; ++y) {
    std::vector<uint8_t> row;
    for (int x = 0; x < w; ++x) {
      const rgb8 &c = colours[static_cast<size_t>(y * w + x)];
      row.insert(row.end(), {c.r, c.g, c.b});
    }
    s.rows.push_back(row);
  }
  return s;
}

// Row y is the half-open slice from y * w to (y + 1) * w, so `pixels` needs w * h entries. The bit
// depth stays at the default of `png_layout`.
png_layout indexed_png(const std::vector<uint8_t> &pixels, const std::vector<rgb8> &palette) {
  png_layout s;
  s.width = w, s.height = h, s.colour_type = PNG_COLOR_TYPE_PALETTE, s.palette = palette;
  for (int y = 0; y < h; ++y) s.rows.emplace_back(pixels.begin() + y * w, pixels.begin() + (y + 1) * w);
  return s;
}

// The steps share one folder and build on the files the step before left: PCX alone, an equal PNG
// beside it, a differing PNG under three timings, PNG alone, then neither. Moving a step changes
// what the later ones test.
TEST(UnpackedFolder, WhereAFramesPcxAndPngDifferTheLaterIsReadUnlessOneKindIsPicked) {
  const palette8 p = palette_with_a_twin();
  std::vector<rgb8> colours;
  // Only the colour survives this lookup, so two palette entries of one colour can no longer be
  // told apart in the RGB image.
  for (uint8_t i : indexes) colours.push_back(p[i]);
  temp_dir dir;
  const std::string folder = dir.path.string();
  const fs::path pcx = dir.path / "d01-f002.pcx", png = dir.path / "d01-f002.png";
  write_pcx(pcx, twin_picture(indexes), p);

  frame_picture got;
  frame_image_choice choice;
  pack_error error;
  ASSERT_TRUE(load_frame_picture(folder, 1, 2, w, h, p, image_kind::any, &got, &choice, &error)) << error.text;
  EXPECT_EQ(got.path, folder + "/d01-f002.pcx");
  EXPECT_FALSE(choice.made);

  // The same indexes in a PNG image: one picture, nothing to choose.
  write_png(png, indexed_png(indexes, std::vector<rgb8>(p.begin(), p.end())));
  ASSERT_TRUE(load_frame_picture(folder, 1, 2, w, h, p, image_kind::any, &got, &choice, &error)) << error.text;
  EXPECT_FALSE(choice.made);

  // The same colours, but index 9 read as 5: another picture.
  write_png(png, rgb_png(colours));
  // Taken once before the loop, because each row overwrites the file times; all rows count from
  // the same base.
  const auto t = fs::last_write_time(pcx);
  struct timing {
    const char *name;
    fs::file_time_type pcx, png;
    bool read, png_read;
    // Left empty in the refused row, where no pixels are compared.
    std::vector<uint8_t> want;
    std::string text;  // the error's, where none is read
  };
  const timing timings[] = {
      {"the PNG later", t, t + std::chrono::seconds(5), true, true, by_colour, ""},
      {"the PCX later", t + std::chrono::seconds(5), t, true, false, indexes, ""},
      {"both at once", t, t, false, false, {}, folder + "/d01-f002.png: differs from d01-f002.pcx, modified at the same time"},
  };
  for (const timing &c : timings) {
    // Both times are set outright: the PNG was written last, so the order of writing alone could
    // never make the PCX the later one.
    fs::last_write_time(pcx, c.pcx);
    fs::last_write_time(png, c.png);
    SCOPED_TRACE(c.name);
    // `got`, `choice` and `error` are reused by every load, so after a refusal only `error` is
    // checked.
    ASSERT_EQ(load_frame_picture(folder, 1, 2, w, h, p, image_kind::any, &got, &choice, &error), c.read) << error.text;
    if (c.read) {
      EXPECT_EQ(got.image.pixels, c.want);
      EXPECT_TRUE(choice.made);
      EXPECT_EQ(choice.png, c.png_read);
      EXPECT_EQ(choice.read, folder + (c.png_read ? "/d01-f002.png" : "/d01-f002.pcx"));
      EXPECT_EQ(choice.other_name, c.png_read ? "d01-f002.pcx" : "d01-f002.png");
    } else {
      EXPECT_EQ(error.fault, pack_fault::choice);
      EXPECT_EQ(error.text, c.text);
      EXPECT_EQ(error.direction, 1);
      EXPECT_EQ(error.frame, 2);
    }
    // A kind picked decides, whatever the times, without a word.
    ASSERT_TRUE(load_frame_picture(folder, 1, 2, w, h, p, image_kind::pcx, &got, &choice, &error)) << error.text;
    EXPECT_EQ(got.image.pixels, indexes);
    // In the first two rows the load before this one set `made` to true, so this also checks that
    // a load resets it.
    EXPECT_FALSE(choice.made);
    ASSERT_TRUE(load_frame_picture(folder, 1, 2, w, h, p, image_kind::png, &got, &choice, &error)) << error.text;
    EXPECT_EQ(got.image.pixels, by_colour);
  }

  // One kind there: that one, whatever kind is picked; none: refused.
  fs::remove(pcx);
  ASSERT_TRUE(load_frame_picture(folder, 1, 2, w, h, p, image_kind::pcx, &got, &choice, &error)) << error.text;
  EXPECT_EQ(got.path, folder + "/d01-f002.png");
  fs::remove(png);
  EXPECT_FALSE(load_frame_picture(folder, 1, 2, w, h, p, image_kind::any, &got, &choice, &error));
  // A missing image has its own fault, distinct from the `choice` fault of the tie above.
  EXPECT_EQ(error.fault, pack_fault::loader);
  EXPECT_EQ(error.text, folder + "/d01-f002.pcx: missing frame image (nor is there d01-f002.png)");
}

}  // namespace
