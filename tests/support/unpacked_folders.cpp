/*
 * Turns animations built in memory into folders of frame images and reports that tests can
 * compare. A dcc_enc_file is encoded and stored by unpack, which hands the path to decode; decode
 * runs kovrast as a child process whose working folder receives the results. Failures travel back
 * as text, with an empty string for success, so a caller can print the reason directly. The PCX
 * helpers go through Allegro bitmaps, so the library must be started before they are called.
 */
#include "unpacked_folders.h"

#define ALLEGRO_NO_MAGIC_MAIN
#include <allegro.h>

#include <algorithm>
#include <sstream>

#include "dcc_geometry.h"
#include "palettes.h"
#include "pcx_file.h"

namespace pack_test {

palette8 test_palette() { return test::distinct_palette(); }

std::vector<uint8_t> palette_bytes(const palette8 &palette) {
  std::vector<test::palette_entry> entries;
  for (int i = 0; i < 256; ++i) entries.push_back({i, palette[i].b, palette[i].g, palette[i].r});
  return test::palette_file(entries);
}

std::string decode(const fs::path &dcc, const fs::path &out, const palette8 &palette) {
  fs::create_directories(out);
  write_file(out / "act1.dat", palette_bytes(palette));
  // The path is made absolute because the child runs in `out`, where a relative one would no
  // longer lead to the file.
  run_result r = run(KOVRAST_EXE, {fs::absolute(dcc).string()}, out);
  // Saved before the status is checked, so a failed run still leaves its report to look at.
  write_text(out / "report.txt", r.out);
  if (r.status != 0) return "kovrast ended with status " + std::to_string(r.status) + ":\n" + r.out.substr(0, 2000);
  return "";
}

std::string unpack(const dcc_enc_file &file, const fs::path &dir, const std::string &name, const palette8 &palette) {
  std::vector<uint8_t> bytes;
  std::string error;
  if (!dcc_encode(file, &bytes, &error)) return "the writer refused the animation: " + error;
  write_file(dir / (name + ".dcc"), bytes);
  return decode(dir / (name + ".dcc"), dir / name, palette);
}

std::string same_images(const fs::path &a, const fs::path &b) {
  // Equal name lists mean that walking the names of `a` also covers `b`. Two folders without
  // images count as the same.
  if (images_in(a) != images_in(b)) return "not the same image names";
  for (const std::string &name : images_in(a))
    if (read_file(a / name) != read_file(b / name)) return name + " differs";
  return "";
}

std::string without_recomputed(const std::string &report) {
  std::istringstream in(report);
  std::string out;
  int table = 0;
  for (std::string line; std::getline(in, line);) {
    if (table > 0) {
      --table;
      continue;
    }
    // The heading itself is still copied below; the 16 lines after it are dropped by the countdown
    // above.
    if (line == "   pixel_values :") table = 16;
    if (line.find("bitstream_size") != std::string::npos || line.find("displacment.size") != std::string::npos) continue;
    out += line + "\n";
  }
  return out;
}

void write_pcx(const fs::path &path, const indexed_image &image, const palette8 &palette) {
  BITMAP *bmp = create_bitmap_ex(8, image.width, image.height);
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) bmp->line[y][x] = image.at(x, y);
  PALETTE pal;
  const palette8 six = palette_as_pcx(palette);
  for (int i = 0; i < 256; ++i) pal[i] = {six[i].r, six[i].g, six[i].b, 0};
  save_pcx(path.c_str(), bmp, pal);
  destroy_bitmap(bmp);
}

indexed_image load_pcx_indexes(const fs::path &path) {
  // Keeps load_pcx from converting the pixels to another colour depth, since they are read below
  // as 8-bit indexes. The setting is global and stays in force after the return.
  set_color_conversion(COLORCONV_NONE);
  PALETTE pal;
  BITMAP *bmp = load_pcx(path.c_str(), pal);
  if (!bmp) return indexed_image();
  indexed_image image(bmp->w, bmp->h);
  for (int y = 0; y < bmp->h; ++y)
    for (int x = 0; x < bmp->w; ++x) image.at(x, y) = bmp->line[y][x];
  destroy_bitmap(bmp);
  return image;
}

namespace {

// Every cell of every frame, on the direction's grid, brought down to four
// colours: index 0 first, then the most used; the others become the kept
// opaque colour used most.
void limit_cells(dcc_enc_direction *dir) {
  std::vector<dcc_box_rec> boxes;
  dcc_box_rec box = dcc_box_union_start();
  for (const dcc_enc_frame &f : dir->frames) {
    boxes.push_back(dcc_frame_box(f));
    dcc_box_union_add(&box, boxes.back());
  }
  dcc_box_union_finish(&box);
  for (size_t i = 0; i < dir->frames.size(); ++i) {
    dcc_enc_frame &f = dir->frames[i];
    // Cells follow the grid of the direction's box, not the frame's own corner, so the first row
    // or column may differ in size from the others.
    const dcc_pieces rows = dcc_frame_pieces(boxes[i].ymin - box.ymin, boxes[i].height);
    const dcc_pieces cols = dcc_frame_pieces(boxes[i].xmin - box.xmin, boxes[i].width);
    int y0 = 0;
    for (int r = 0; r < rows.count; ++r) {
      const int h = rows.size_of(r);
      int x0 = 0;
      for (int c = 0; c < cols.count; ++c) {
        const int w = cols.size_of(c);
        int count[256] = {};
        for (int y = y0; y < y0 + h; ++y)
          for (int x = x0; x < x0 + w; ++x) ++count[f.pixels[static_cast<size_t>(y) * f.width + static_cast<size_t>(x)]];
        std::vector<int> used;
        for (int c = 0; c < 256; ++c)
          if (count[c] > 0) used.push_back(c);
        // Index 0 leads whatever its count. Ties keep the lower index first, as the list starts in
        // index order and the sort is stable.
        std::stable_sort(used.begin(), used.end(),
                         [&](int a, int b) { return (a == 0) != (b == 0) ? a == 0 : count[a] > count[b]; });
        if (used.size() > 4) {
          // With counts 0:1, 20:6, 21:4, 22:3 and 23:2, the order is 0, 20, 21, 22, 23; the first
          // four stay and pixels of 23 become 20.
          const int top = used[0] != 0 ? used[0] : used[1];
          for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x) {
              uint8_t &p = f.pixels[static_cast<size_t>(y) * f.width + static_cast<size_t>(x)];
              if (std::find(used.begin(), used.begin() + 4, p) == used.begin() + 4) p = static_cast<uint8_t>(top);
            }
        }
        x0 += w;
      }
      y0 += h;
    }
  }
}

}  // namespace

// Odd directions are bottom-up, and frame 1 alone carries optional bytes, so a caller needs at
// least two frames to have any.
dcc_enc_file small_animation(int directions, int frames, int compression_flag) {
  dcc_enc_file file;
  file.facts.tag = 7;
  file.facts.final_dc6_size = 1234;
  for (int d = 0; d < directions; ++d) {
    dcc_enc_direction dir;
    dir.compression_flag = static_cast<uint32_t>(compression_flag);
    dir.outsize_coded = static_cast<uint32_t>(1000 + d);
    for (int f = 0; f < frames; ++f) {
      dcc_enc_frame fr;
      const int width = 13 + f % 3, height = 11 + d;
      fr.width = static_cast<uint32_t>(width);
      fr.height = static_cast<uint32_t>(height);
      fr.xoffset = -7 + f;
      fr.bottom_up = d % 2;
      fr.yoffset = fr.bottom_up ? -20 + f % 2 : -2 + f % 2;
      fr.variable0 = static_cast<uint32_t>(f);
      fr.coded_bytes = static_cast<uint32_t>(40 + 3 * f);
      if (f == 1) fr.set_optional({0x00, 0x1F, static_cast<uint8_t>(0xA0 + d)});
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
          // Doubled coordinates keep the centre in whole numbers. In a 13 x 11 frame the corner
          // gives 169 + 121 = 290, not below 143, so it is index 0.
          const int dx = 2 * x - width, dy = 2 * y - height;
          const bool inside = dx * dx + dy * dy < width * height;
          // Directions use separate ranges, 20 to 25 for the first and 29 to 34 for the second.
          // From direction 26 on, the sum can pass 255 and wrap.
          fr.pixels.push_back(inside ? static_cast<uint8_t>(20 + d * 9 + (x / 3 + y / 2 + f) % 6) : 0);
        }
      dir.frames.push_back(fr);
    }
    // Must wait until the direction has all its frames, because their joint box sets the cell
    // grid.
    limit_cells(&dir);
    file.directions.push_back(dir);
  }
  return file;
}

palette8 palette_with_a_twin() {
  palette8 p = test_palette();
  p[9] = p[5];
  return p;
}

// The header's extern declaration gives these constants external linkage; without it, const would
// keep them private to this source.
const std::vector<uint8_t> twin_indexes = {0, 5, 9, 200, 31, 0};
const std::vector<uint8_t> twin_by_colour = {0, 5, 5, 200, 31, 0};

// `pixels` must hold twin_width * twin_height = 6 indexes, row by row; the count is not checked
// here.
indexed_image twin_picture(const std::vector<uint8_t> &pixels) {
  indexed_image im(twin_width, twin_height);
  im.pixels = pixels;
  return im;
}

}  // namespace pack_test
