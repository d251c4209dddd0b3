// What the tests of the decoder and of kovrast share: records made from bytes,
// the built tool run as a process, a bit-exact builder of DCC files for cases
// that the project's writer would never produce (cut files, wrong sizes,
// hand-picked streams), and the frame images read back with the graphics
// library. Folders, files, processes and palettes come from the tests' own
// library (files.h, process.h, palettes.h, temp_dir.h).
#ifndef KOVRAST_TEST_SUPPORT_H
#define KOVRAST_TEST_SUPPORT_H

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "dcc_bit_writer.h"
#include "dcc_loader.h"
#include "dcc_record.h"
#include "files.h"
#include "palettes.h"
#include "process.h"
#include "temp_dir.h"

namespace test {

// A record as the loader makes it, owning a copy of `bytes`.
struct record_ptr {
  dcc_file_rec *rec;
  explicit record_ptr(const std::vector<uint8_t> &bytes) : rec(dcc_memory_load(bytes.data(), bytes.size())) {
    if (!rec) abort();
  }
  ~record_ptr() { dcc_release(rec); }
  record_ptr(const record_ptr &) = delete;
  record_ptr &operator=(const record_ptr &) = delete;
  dcc_file_rec *operator->() const { return rec; }
  dcc_file_rec *get() const { return rec; }
};

// Runs the built kovrast (or `tool`) with `args` in `cwd`; with `out_path`,
// standard output goes to that file.
inline run_result run_tool(const std::vector<std::string> &args, const std::filesystem::path &cwd,
                           const char *tool = KOVRAST_EXE, const char *out_path = nullptr) {
  return run(tool, args, cwd, out_path);
}

// The 15-byte file header, then the direction offsets.
struct file_header {
  uint8_t file_signature = 0x74, version = 6;
  int32_t frames_per_dir = 1, tag = 1, final_dc6_size = 0;
};

// The first `bits` bits of a written stream.
inline dcc_bit_writer first_bits(const dcc_bit_writer &w, uint64_t bits) {
  dcc_bit_writer cut;
  for (uint64_t i = 0; i < bits && i < w.nbits; ++i) cut.put((w.bytes[i / 8] >> (i % 8)) & 1u, 1);
  return cut;
}

// Pixel codes written from digits, `bits` bits each; spaces only separate rows.
inline void put_codes(dcc_bit_writer &w, const char *digits, int bits) {
  for (const char *p = digits; *p; ++p)
    if (*p != ' ') w.put(static_cast<uint32_t>(*p - '0'), bits);
}

// One frame header, field by field.
struct frame_header {
  uint32_t variable0 = 0, width = 4, height = 4;
  int32_t xoffset = 0, yoffset = 3;
  uint32_t optional_bytes = 0, coded_bytes = 0, bottom_up = 0;
  std::vector<uint8_t> optional;  // the optional bytes written (may differ from the count)
};

// A frame header of the given box fields, the others left at their defaults.
inline frame_header frame_at(uint32_t width, uint32_t height, int32_t xoffset, int32_t yoffset,
                             uint32_t bottom_up = 0) {
  frame_header f;
  f.width = width;
  f.height = height;
  f.xoffset = xoffset;
  f.yoffset = yoffset;
  f.bottom_up = bottom_up;
  return f;
}

// A direction written bit by bit: header, frame headers, sections, streams.
// Stream sizes are the writers' lengths unless set; `pixel_codes` runs to the
// end of the direction.
struct direction {
  uint32_t outsize_coded = 0;
  uint32_t compression_flag = 0;
  // variable0, width, height, xoffset, yoffset, optional_bytes, coded_bytes
  uint32_t codes[7] = {0, 5, 5, 6, 6, 0, 0};
  std::vector<frame_header> frames = {frame_header{}};
  std::vector<int> pixel_values = {0};  // palette indexes used
  dcc_bit_writer equal_cell, pixel_mask, encoding_type, raw_pixel, pixel_codes;
  int64_t equal_cell_size = -1, pixel_mask_size = -1, encoding_type_size = -1, raw_pixel_size = -1;
  int64_t cut_at_bit = -1;  // when >= 0, the direction's bits end there

  dcc_bit_writer bits() const {
    dcc_bit_writer w;
    w.put(outsize_coded, 32);
    w.put(compression_flag, 2);
    for (uint32_t c : codes) w.put(c, 4);
    for (const frame_header &f : frames) {
      const uint32_t values[7] = {f.variable0, f.width, f.height, static_cast<uint32_t>(f.xoffset),
                                  static_cast<uint32_t>(f.yoffset), f.optional_bytes, f.coded_bytes};
      for (int i = 0; i < 7; ++i) w.put(values[i], dcc_width_table[codes[i]]);
      w.put(f.bottom_up, 1);
    }
    bool any_optional = false;
    for (const frame_header &f : frames) any_optional |= !f.optional.empty() || f.optional_bytes != 0;
    if (any_optional) {
      w.align();
      for (const frame_header &f : frames)
        for (uint8_t b : f.optional) w.put_byte(b);
    }
    auto size_of = [](int64_t set, const dcc_bit_writer &s) {
      return static_cast<uint32_t>(set >= 0 ? set : static_cast<int64_t>(s.nbits));
    };
    if (compression_flag & 2) w.put(size_of(equal_cell_size, equal_cell), 20);
    w.put(size_of(pixel_mask_size, pixel_mask), 20);
    if (compression_flag & 1) {
      w.put(size_of(encoding_type_size, encoding_type), 20);
      w.put(size_of(raw_pixel_size, raw_pixel), 20);
    }
    bool used[256] = {};
    for (int v : pixel_values) used[v] = true;
    for (bool u : used) w.put(u ? 1 : 0, 1);
    if (compression_flag & 2) w.append(equal_cell);
    w.append(pixel_mask);
    if (compression_flag & 1) {
      w.append(encoding_type);
      w.append(raw_pixel);
    }
    w.append(pixel_codes);
    return cut_at_bit >= 0 ? first_bits(w, static_cast<uint64_t>(cut_at_bit)) : w;
  }
};

// A whole file: the header, the offsets of the directions and their bytes.
inline std::vector<uint8_t> dcc_file(const file_header &h, const std::vector<direction> &dirs) {
  std::vector<std::vector<uint8_t>> bodies;
  for (const direction &d : dirs) bodies.push_back(d.bits().bytes);
  dcc_bit_writer w;
  w.put_byte(h.file_signature);
  w.put_byte(h.version);
  w.put_byte(static_cast<uint8_t>(dirs.size()));
  w.put_le32(static_cast<uint32_t>(h.frames_per_dir));
  w.put_le32(static_cast<uint32_t>(h.tag));
  w.put_le32(static_cast<uint32_t>(h.final_dc6_size));
  uint32_t offset = static_cast<uint32_t>(15 + 4 * dirs.size());
  for (const auto &b : bodies) {
    w.put_le32(offset);
    offset += static_cast<uint32_t>(b.size());
  }
  std::vector<uint8_t> bytes = w.bytes;
  for (const auto &b : bodies) bytes.insert(bytes.end(), b.begin(), b.end());
  return bytes;
}

// Increments of a cell's values in the pixel-code stream: each value is
// written as its difference to the previous one, in groups of 4 bits, 15s
// continuing the group; a final 0 group ends a list shorter than nb_pix.
inline void put_increment(dcc_bit_writer &w, uint32_t increment) {
  while (increment >= 15) {
    w.put(15, 4);
    increment -= 15;
  }
  w.put(increment, 4);
}

// The name kovrast gives the image of frame f of direction d.
inline std::string image_name(size_t d, size_t f) {
  char name[64];
  std::snprintf(name, sizeof name, "d%02d-f%03d.pcx", static_cast<int>(d), static_cast<int>(f));
  return name;
}

// The names of the PCX images in `dir`, sorted.
inline std::vector<std::string> pcx_files(const std::filesystem::path &dir) { return file_names(dir, ".pcx"); }

}  // namespace test

// Helpers over the graphics library's bitmaps, for the files that include
// <allegro.h> before this header.
#ifdef ALLEGRO_H
namespace test {

// An 8-bit bitmap drawn from rows of hexadecimal digits, the inverse of
// bitmap_rows for indexes up to 15.
inline BITMAP *bitmap_of(const std::vector<std::string> &rows) {
  const int h = static_cast<int>(rows.size());
  const int w = h ? static_cast<int>(rows[0].size()) : 0;
  BITMAP *bmp = create_bitmap(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      putpixel(bmp, x, y, std::stoi(rows[static_cast<size_t>(y)].substr(static_cast<size_t>(x), 1), nullptr, 16));
  return bmp;
}

// Owns a bitmap for the length of a test.
struct bitmap_ptr {
  BITMAP *bmp;
  ~bitmap_ptr() { destroy_bitmap(bmp); }
};

// The pixels of an 8-bit bitmap, one string per row and one hexadecimal digit
// per pixel ('*' for an index above 15), so that small images compare at a
// glance.
inline std::vector<std::string> bitmap_rows(BITMAP *bmp) {
  std::vector<std::string> rows;
  if (!bmp) return rows;
  for (int y = 0; y < bmp->h; ++y) {
    std::string row;
    for (int x = 0; x < bmp->w; ++x) {
      int v = getpixel(bmp, x, y);
      row += v >= 0 && v < 16 ? "0123456789abcdef"[v] : '*';
    }
    rows.push_back(row);
  }
  return rows;
}

// A PCX image read back with the library's own reader.
struct pcx_image {
  bool loaded = false;
  int depth = 0;
  int w = 0, h = 0;
  std::vector<std::string> rows;  // as bitmap_rows gives them
  PALETTE palette = {};
};
inline pcx_image load_image(const std::filesystem::path &path) {
  pcx_image image;
  BITMAP *bmp = load_pcx(path.c_str(), image.palette);
  if (!bmp) return image;
  image.loaded = true;
  image.depth = bitmap_color_depth(bmp);
  image.w = bmp->w;
  image.h = bmp->h;
  image.rows = bitmap_rows(bmp);
  destroy_bitmap(bmp);
  return image;
}

}  // namespace test
#endif

#endif
