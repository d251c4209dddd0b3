// Frame images read back as palette indexes: every kind of file that an
// editor may save (written here with the graphics library and libpng), from
// the file and from its bytes alike, and the files refused.
#include <gtest/gtest.h>

#define ALLEGRO_NO_MAGIC_MAIN
#include <allegro.h>
#include <png.h>

#include <chrono>
#include <functional>

#include "frame_picture.h"
#include "pcx_file.h"
#include "unpacked_folders.h"

namespace {

using namespace pack_test;

// Every image here is built and read at this one size, 3 x 2, so a pixel list holds six values,
// the first row's three and then the second's.
const int w = twin_width, h = twin_height;
const std::vector<uint8_t> &indexes = twin_indexes, &by_colour = twin_by_colour;

// The index nearest to a colour among 1 to 255, the lowest on a tie.
uint8_t nearest(const palette8 &p, rgb8 c) {
  // The search starts at 1, so index 0 is never the answer, even for index 0's exact colour. A
  // best_d of -1 means that no candidate has been measured yet.
  int best = 1;
  long best_d = -1;
  for (int i = 1; i < 256; ++i) {
    // The components widen to int before the subtraction, so a negative difference doesn't wrap.
    // The largest sum is 3 * 255 * 255 = 195075.
    const long d = (c.r - p[i].r) * (c.r - p[i].r) + (c.g - p[i].g) * (c.g - p[i].g) + (c.b - p[i].b) * (c.b - p[i].b);
    // Only a strictly smaller distance replaces the best, so of two entries with the same colour
    // the lower index stays.
    if (best_d < 0 || d < best_d) best_d = d, best = i;
  }
  return static_cast<uint8_t>(best);
}

// An image written by `write` as `name` in a fresh folder, then read as a
// frame image of w x h against `palette`, of the kind its extension names.
struct read_back {
  // The name given to both readers. Since a message starts with it, the texts of the two readings
  // can be compared whole.
  std::string path;
  bool ok = false;
  frame_picture got;
  std::string error;
};
// Reads one file twice, by its path and from its bytes, and expects both readings to agree. The
// checks are EXPECTs because gtest's ASSERTs can only be used in functions that return void.
read_back write_and_read(const char *name, const std::function<void(const fs::path &)> &write,
                         const palette8 &palette) {
  temp_dir dir;
  const fs::path file = dir.path / name;
  write(file);
  read_back r;
  r.path = file.string();
  // Any extension other than .png is read as PCX.
  const image_kind kind = file.extension() == ".png" ? image_kind::png : image_kind::pcx;
  pack_error refused;
  r.ok = read_frame_picture_file(r.path, kind, w, h, palette, &r.got, &refused);
  r.error = refused.text;
  if (!r.ok) {
    // Whatever the reason for a refusal, its fault must be of the loader kind; the reasons differ
    // only in the text.
    EXPECT_EQ(refused.fault, pack_fault::loader);
  }
  // The file's bytes read in memory give the same, the same message included.
  const std::vector<uint8_t> bytes = read_file(file);
  frame_picture from_bytes;
  pack_error error;
  const bool ok = read_frame_picture(bytes.data(), bytes.size(), r.path, kind, w, h, palette, &from_bytes, &error);
  EXPECT_EQ(ok, r.ok) << r.path;
  EXPECT_EQ(error.text, r.error);
  // The pictures are compared after a refusal too, so the two readers must also leave the same
  // result behind when they fail.
  EXPECT_EQ(from_bytes.image.pixels, r.got.image.pixels);
  EXPECT_EQ(from_bytes.nearest_pixels, r.got.nearest_pixels);
  EXPECT_EQ(from_bytes.background_pixels, r.got.background_pixels);
  return r;
}

// An empty alpha list makes an RGB image, any other an RGBA one with a single alpha byte per
// pixel. A call with alpha therefore has to ask for a depth of 8.
png_layout rgb_png(const std::vector<rgb8> &colours, const std::vector<uint8_t> &alpha, int depth, bool interlaced) {
  png_layout s;
  s.width = w, s.height = h, s.bit_depth = depth, s.interlaced = interlaced;
  s.colour_type = alpha.empty() ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGBA;
  for (int y = 0; y < h; ++y) {
    std::vector<uint8_t> row;
    for (int x = 0; x < w; ++x) {
      const rgb8 &c = colours[static_cast<size_t>(y * w + x)];
      for (uint8_t v : {c.r, c.g, c.b}) {
        row.push_back(v);
        if (depth == 16) row.push_back(v);  // v * 257, high byte first
      }
      if (!alpha.empty()) row.push_back(alpha[static_cast<size_t>(y * w + x)]);
    }
    s.rows.push_back(row);
  }
  return s;
}

// The alpha list belongs to the palette, not to the pixels, and may be shorter than it: PNG takes
// the entries past its end as opaque, so {0} makes entry 0 alone transparent.
png_layout indexed_png(const std::vector<uint8_t> &pixels, const std::vector<rgb8> &palette,
                     const std::vector<uint8_t> &alpha) {
  png_layout s;
  s.width = w, s.height = h, s.colour_type = PNG_COLOR_TYPE_PALETTE, s.palette = palette, s.palette_alpha = alpha;
  for (int y = 0; y < h; ++y) s.rows.emplace_back(pixels.begin() + y * w, pixels.begin() + (y + 1) * w);
  return s;
}

struct image_case {
  const char *name;
  const char *file;
  std::function<void(const fs::path &)> write;
  std::vector<uint8_t> want;
  // Pixels whose colour the palette lacks outside index 0, and which took the nearest index
  // instead.
  int64_t nearest_pixels;
  int64_t background_pixels = 0;  // of index 0's colour, in an image without transparency
};

TEST(FramePicture, EveryKindOfImageGivesItsIndexes) {
  // Two entries of this palette share a colour. An image read by colour can't tell them apart and
  // gives the lower one, which is why by_colour is expected in some cases and indexes in others.
  const palette8 p = palette_with_a_twin();
  std::vector<rgb8> colours, off_palette;
  for (uint8_t i : indexes) colours.push_back(p[i]);
  // Every opaque colour off the palette by one step of red; the background stays index 0's colour.
  for (size_t i = 0; i < colours.size(); ++i)
    off_palette.push_back(indexes[i] == 0 ? colours[i] : rgb8{static_cast<uint8_t>(colours[i].r ^ 1), colours[i].g, colours[i].b});
  // Only the four drawn pixels go through nearest(); the two background ones keep index 0's exact
  // colour and must read as 0. Hence the case's counts of 4 nearest and 2 background.
  std::vector<uint8_t> want_off;
  for (size_t i = 0; i < indexes.size(); ++i) want_off.push_back(indexes[i] == 0 ? 0 : nearest(p, off_palette[i]));
  // A palette in another order: entry j holds the colour of index 255 - j.
  std::vector<rgb8> reversed;
  std::vector<uint8_t> reversed_pixels;
  for (int j = 0; j < 256; ++j) reversed.push_back(p[255 - j]);
  // Index 5 is stored as 250, where the reversed palette holds p[5]. A reader that kept the stored
  // numbers would give 250, so the case passes only if colours are matched.
  for (uint8_t i : indexes) reversed_pixels.push_back(static_cast<uint8_t>(255 - i));
  const std::vector<rgb8> same(p.begin(), p.end());
  std::vector<uint8_t> greys = {0, 40, 90, 128, 200, 255}, want_grey;
  for (uint8_t g : greys) want_grey.push_back(nearest(p, {g, g, g}));
  const uint8_t white = nearest(p, {255, 255, 255});
  // Index 0's colour drawn opaque, where alpha decides.
  const uint8_t black = nearest(p, p[0]);

  // The numbers after the wanted indexes are the nearest and the background counts. "0, 2" means
  // that every colour was found and that two pixels became 0 only because they have index 0's
  // colour.
  const image_case cases[] = {
      {"PCX as kovrast writes it", "a.pcx", [&](const fs::path &f) { write_pcx(f, twin_picture(indexes), p); }, indexes, 0},
      {"PCX with its palette in another order", "a.pcx",
       [&](const fs::path &f) {
         palette8 r;
         std::copy(reversed.begin(), reversed.end(), r.begin());
         write_pcx(f, twin_picture(reversed_pixels), r);
       },
       by_colour, 0, 2},
      {"indexed PNG with the palette", "a.png",
       [&](const fs::path &f) { write_png(f, indexed_png(indexes, same, {0})); }, indexes, 0},
      {"indexed PNG with fewer palette entries", "a.png",
       [&](const fs::path &f) {
         // 201 entries reach index 200, the highest one drawn, so the shorter palette still covers
         // every pixel and the indexes are kept.
         write_png(f, indexed_png(indexes, std::vector<rgb8>(same.begin(), same.begin() + 201), {}));
       },
       indexes, 0},
      {"indexed PNG with its palette in another order", "a.png",
       [&](const fs::path &f) { write_png(f, indexed_png(reversed_pixels, reversed, {})); }, by_colour, 0, 2},
      {"indexed PNG with another entry transparent", "a.png",
       [&](const fs::path &f) {
         // 32 entries reach just to index 31. With 0 and 31 both transparent the fifth pixel,
         // drawn as 31, turns into 0 as well, and the twin is now matched by colour.
         std::vector<uint8_t> alpha(32, 255);
         alpha[0] = alpha[31] = 0;
         write_png(f, indexed_png(indexes, same, alpha));
       },
       {0, 5, 5, 200, 0, 0}, 0},
      {"indexed PNG with alpha, index 0 opaque", "a.png",
       [&](const fs::path &f) {
         std::vector<uint8_t> alpha(32, 255);
         // Entry 31 alone is transparent, so the first and last pixels, drawn with index 0, count
         // as opaque and get another index.
         alpha[31] = 0;
         write_png(f, indexed_png(indexes, same, alpha));
       },
       {black, 5, 5, 200, 0, black}, 2},
      {"RGB", "a.png", [&](const fs::path &f) { write_png(f, rgb_png(colours, {}, 8, false)); }, by_colour, 0, 2},
      {"RGBA, the background transparent in another colour", "a.png",
       [&](const fs::path &f) {
         std::vector<rgb8> c = colours;
         // The background's colour is changed to show that alpha decides alone: alpha 0 gives
         // index 0 whatever the colour, while 128 and even 1 count as opaque.
         c[0] = c[5] = {1, 2, 3};
         write_png(f, rgb_png(c, {0, 255, 128, 255, 1, 0}, 8, false));
       },
       by_colour, 0},
      {"RGB of 16-bit samples", "a.png", [&](const fs::path &f) { write_png(f, rgb_png(colours, {}, 16, false)); },
       by_colour, 0, 2},
      {"RGBA interlaced, index 0's colour opaque", "a.png",
       [&](const fs::path &f) { write_png(f, rgb_png(colours, {255, 255, 255, 255, 255, 255}, 8, true)); },
       {black, 5, 5, 200, 31, black}, 2},
      {"RGB off the palette", "a.png", [&](const fs::path &f) { write_png(f, rgb_png(off_palette, {}, 8, false)); },
       want_off, 4, 2},
      {"grey", "a.png",
       [&](const fs::path &f) {
         png_layout s;
         s.width = w, s.height = h, s.colour_type = PNG_COLOR_TYPE_GRAY;
         s.rows = {{greys[0], greys[1], greys[2]}, {greys[3], greys[4], greys[5]}};
         write_png(f, s);
       },
       want_grey, 6},
      {"grey of 1 bit, black transparent", "a.png",
       [&](const fs::path &f) {
         png_layout s;
         s.width = w, s.height = h, s.colour_type = PNG_COLOR_TYPE_GRAY, s.bit_depth = 1;
         s.transparent_grey = true, s.grey = 0;
         // The leftmost pixel is the top bit: 0x60 is 0110 0000, of which a line of three pixels
         // uses 011. The three white pixels are the ones counted as nearest.
         s.rows = {{0x60}, {0x80}};  // 0 1 1 / 1 0 0
         write_png(f, s);
       },
       {0, white, white, white, 0, 0}, 3},
  };
  for (const image_case &c : cases) {
    SCOPED_TRACE(c.name);
    const read_back r = write_and_read(c.file, c.write, p);
    // A refused image ends the whole test here, as there would be no pixels to compare.
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.got.image.pixels, c.want);
    EXPECT_EQ(r.got.nearest_pixels, c.nearest_pixels);
    EXPECT_EQ(r.got.background_pixels, c.background_pixels);
  }
}

TEST(FramePicture, RefusesWhatIsNotAFrameImageOfItsSize) {
  const palette8 p = test_palette();
  struct refusal {
    const char *name, *file;
    std::function<void(const fs::path &)> write;
    const char *what;
  };
  const refusal cases[] = {
      {"PCX of another size", "a.pcx", [&](const fs::path &f) { write_pcx(f, indexed_image(4, 2), p); },
       "the image is 4 x 2 pixels, its direction box 3 x 2"},
      {"PNG of another size", "a.png",
       [&](const fs::path &f) {
         png_layout s = rgb_png(std::vector<rgb8>(6), {}, 8, false);
         // The height and the rows have to shrink together, so that the file is a valid 3 x 1
         // image and only its size is refused.
         s.height = 1, s.rows.pop_back();
         write_png(f, s);
       },
       "the image is 3 x 1 pixels, its direction box 3 x 2"},
      {"text as a PCX image", "a.pcx", [&](const fs::path &f) { write_text(f, std::string(300, 'x')); },
       "not a PCX image"},
      {"text as a PNG image", "a.png", [&](const fs::path &f) { write_text(f, "not a picture"); }, "not a PNG image"},
      {"PCX of 24 bits", "a.pcx",
       [&](const fs::path &f) {
         BITMAP *bmp = create_bitmap_ex(24, w, h);
         clear_to_color(bmp, makecol24(10, 20, 30));
         save_pcx(f.c_str(), bmp, nullptr);
         destroy_bitmap(bmp);
       },
       "not an 8-bit indexed PCX image"},
      {"PCX without its palette", "a.pcx",
       [&](const fs::path &f) {
         write_pcx(f, twin_picture(indexes), p);
         std::vector<uint8_t> bytes = read_file(f);
         // The palette block at the end takes 769 bytes: a marker byte and 256 colours of 3 bytes.
         // The pixel data before it stays whole.
         bytes.resize(bytes.size() - 769);
         write_file(f, bytes);
       },
       "no 256-colour palette"},
      {"PNG cut short", "a.png",
       [&](const fs::path &f) {
         write_png(f, rgb_png(std::vector<rgb8>(6), {}, 8, false));
         std::vector<uint8_t> bytes = read_file(f);
         // Half the file must still be recognised as PNG and fail while being read, which gives
         // another message than the text file's.
         bytes.resize(bytes.size() / 2);
         write_file(f, bytes);
       },
       "can't read the PNG image"},
      {"PNG of an index beyond its palette", "a.png",
       [&](const fs::path &f) {
         // Four entries allow the indexes 0 to 3; only the fifth pixel, 7, goes beyond them.
         write_png(f, indexed_png({0, 1, 2, 3, 7, 0}, std::vector<rgb8>(p.begin(), p.begin() + 4), {}));
       },
       "index 7 beyond its palette of 4 colours"},
  };
  for (const refusal &c : cases) {
    SCOPED_TRACE(c.name);
    const read_back r = write_and_read(c.file, c.write, p);
    EXPECT_FALSE(r.ok);
    // The two characters added to the path's length are the ": " that separates it from the
    // reason.
    EXPECT_EQ(r.error.compare(0, r.path.size() + 2, r.path + ": "), 0) << r.error;
    EXPECT_NE(r.error.find(c.what), std::string::npos) << r.error;
  }
}

}  // namespace
