/*
 * Carries a test animation through a round trip: it is encoded to a file, unpacked into a folder
 * by the real executable, read back as a sprite, packed again and decoded to plain pixels for
 * comparison. The folder on disk is the only thing the steps share, so unpack must have filled it
 * before sprite_of or pack_of_folder reads it. Refusals travel back as text, with an empty string
 * for success, so that a test can print the cause; editable has no such channel and aborts
 * instead.
 */
#include "aseprite_test_support.h"

#include "aseprite_document.h"
#include "aseprite_pack_input.h"
#include "aseprite_source.h"
#include "aseprite_sprite.h"
#include "files.h"
#include "kovrast.h"
#include "pack_folder.h"
#include "palettes.h"
#include "process.h"

namespace asetest {

palette8 palette() { return test::distinct_palette(); }

// Colours depend on the direction: direction 0 uses indices 0, 11 and 12, direction 1 uses 0, 14
// and 15, so directions that got swapped would show. Adding f to x + y shifts the diagonal stripes
// from frame to frame.
dcc_enc_file small_animation() {
  dcc_enc_file file;
  for (int d = 0; d < 2; ++d) {
    dcc_enc_direction dir;
    dir.compression_flag = 3;
    for (int f = 0; f < 3; ++f) {
      dcc_enc_frame fr;
      fr.width = 7 + f;
      fr.height = 6 + d;
      // Gives -4, -2, 0 in direction 0 and -7, -5, -3 in direction 1, so negative offsets are
      // covered too.
      fr.xoffset = -4 + 2 * f - 3 * d;
      fr.yoffset = 2 + f;
      fr.variable0 = static_cast<uint32_t>(f);
      // Only the middle frame has optional bytes, and the last one tells the directions apart.
      if (f == 1) fr.set_optional({0x0a, 0xb1, static_cast<uint8_t>(d)});
      for (uint32_t y = 0; y < fr.height; ++y)
        for (uint32_t x = 0; x < fr.width; ++x)
          fr.pixels.push_back(static_cast<uint8_t>((x + y + f) % 3 == 0 ? 0 : 10 + d * 3 + (x + y + f) % 3));
      dir.frames.push_back(fr);
    }
    file.directions.push_back(dir);
  }
  return file;
}

std::string unpack(const dcc_enc_file &file, const fs::path &dir, const std::string &name) {
  std::vector<uint8_t> bytes;
  std::string error;
  if (!dcc_encode(file, &bytes, &error)) return "the writer refused the animation: " + error;
  test::write_file(dir / (name + ".dcc"), bytes);
  const fs::path out = dir / name;
  // The folder has to exist before the palette is written into it and the program is run on it.
  fs::create_directories(out);
  std::vector<test::palette_entry> entries;
  const palette8 p = palette();
  for (int i = 0; i < 256; ++i) entries.push_back({i, p[i].b, p[i].g, p[i].r});
  test::write_file(out / "act1.dat", test::palette_file(entries));
  // An absolute path names the same file whatever directory the program runs in.
  const test::run_result r = test::run(KOVRAST_EXE, {fs::absolute(dir / (name + ".dcc")).string()}, out);
  // Written before the status is looked at, so a failed run leaves its report as well.
  test::write_text(out / "report.txt", r.out);
  return r.status == 0 ? "" : "kovrast ended with status " + std::to_string(r.status) + ": " + r.out.substr(0, 500);
}

std::string sprite_of(const fs::path &folder, std::vector<uint8_t> *sprite, uint16_t delay) {
  ase_source source;
  std::string error;
  if (!ase_source_of_folder(folder.string(), &source, &error)) return error;
  ase_write_options options;
  options.delay_ms = delay;
  if (!ase_write_sprite(source, options, sprite, &error)) return error;
  return "";
}

std::string pack_of_folder(const fs::path &folder, std::vector<uint8_t> *dcc) {
  pack_folder_options options;
  pack_summary summary;
  pack_folder_notes notes;
  pack_error error;
  if (pack_folder(folder.string(), options, dcc, &summary, &notes, &error)) return "";
  // Input and writer faults are worded by pack_refusal_text; other faults give their own text.
  return error.fault == pack_fault::input || error.fault == pack_fault::writer ? pack_refusal_text(error) : error.text;
}

packed_sprite pack_sprite(const std::vector<uint8_t> &bytes, bool smallest) {
  packed_sprite out;
  ase_animation animation;
  if (!ase_read_sprite(bytes.data(), bytes.size(), &animation, &out.error)) return out;
  // Copied before packing, so the count is there even when packing is refused.
  out.nearest_pixels = animation.nearest_pixels;
  pack_file_input in;
  pack_options options;
  options.smallest = smallest;
  pack_error e;
  // The || keeps pack_file from running on an input that could not be built; either failure leaves
  // its place and text in e.
  if (!ase_pack_input(animation, &in, &out.boxes_grown, &e) ||
      !pack_file(in, animation.palette, options, &out.dcc, &out.summary, &e))
    out.error = "direction " + std::to_string(e.direction) + ", frame " + std::to_string(e.frame) + ": " + e.text;
  return out;
}

sprite editable(const std::vector<uint8_t> &bytes) {
  ase_document doc;
  std::string error;
  if (!ase_read_document(bytes.data(), bytes.size(), &doc, &error)) abort();
  sprite s;
  s.width = doc.width, s.height = doc.height, s.depth = doc.depth, s.flags = doc.flags;
  s.transparent = doc.transparent_index;
  // Alpha is dropped here; the palette entries made are red, green and blue only.
  for (const ase_rgba &c : doc.palette) s.palette.push_back({c.r, c.g, c.b});
  s.has_text = doc.has_text, s.text = doc.text;
  for (const ase_layer &l : doc.layers) s.layers.push_back({l.name, l.flags, l.type, l.child_level, l.blend_mode, l.opacity});
  for (const ase_frame &f : doc.frames) {
    frame fr;
    fr.duration = f.duration;
    for (const ase_cel &c : f.cels) {
      cel e;
      e.layer = c.layer, e.x = c.x, e.y = c.y, e.opacity = c.opacity, e.type = c.type, e.z = c.z_index;
      e.link = c.link, e.width = c.width, e.height = c.height, e.pixels = c.pixels;
      e.has_text = c.has_text, e.text = c.text;
      fr.cels.push_back(e);
    }
    s.frames.push_back(fr);
  }
  for (const ase_tag &t : doc.tags) s.tags.push_back({t.from, t.to, t.name, t.has_text, t.text});
  for (const ase_slice &sl : doc.slices) {
    slice_key k;
    // Only the first key of a slice is taken, so later keys do not reach the record.
    k.x = sl.keys[0].x, k.y = sl.keys[0].y, k.width = sl.keys[0].width, k.height = sl.keys[0].height;
    k.pivot = (sl.flags & 2) != 0, k.pivot_x = sl.keys[0].pivot_x, k.pivot_y = sl.keys[0].pivot_y;
    s.slices.push_back({sl.name, k});
  }
  return s;
}

decoded decode(const std::vector<uint8_t> &dcc) {
  decoded out;
  kovrast_file *file = kovrast_open_memory(dcc.data(), dcc.size());
  // A failure is noted but does not end the function: the report and the directions the file gives
  // are still collected.
  if (kovrast_failed(file)) out.failure = kovrast_error(file);
  char *report = kovrast_report_string(file, nullptr);
  out.report = report;
  kovrast_free(report);
  out.directions = kovrast_directions(file);
  out.frames = kovrast_frames_per_direction(file);
  for (int d = 0; d < out.directions; ++d) {
    decoded::direction dir;
    const kovrast_box box = kovrast_direction_box(file, d);
    dir.x = box.x, dir.y = box.y, dir.width = box.width, dir.height = box.height;
    for (int f = 0; f < out.frames; ++f) {
      // A negative side counts as 0 and gives an empty frame, for which no pixels are asked.
      std::vector<uint8_t> pixels(static_cast<size_t>(std::max(box.width, 0)) * std::max(box.height, 0));
      if (!pixels.empty()) kovrast_frame_pixels(file, d, f, pixels.data(), static_cast<size_t>(box.width));
      dir.frames.push_back(std::move(pixels));
    }
    out.dirs.push_back(std::move(dir));
  }
  kovrast_close(file);
  return out;
}

uint8_t decoded::at(int d, int f, int32_t x, int32_t y) const {
  const direction &dir = dirs[static_cast<size_t>(d)];
  if (x < dir.x || y < dir.y || x >= dir.x + dir.width || y >= dir.y + dir.height) return 0;
  // Rows lie without gaps, box.width bytes apart. With a box at (-7, 2) that is 9 wide, pixel (-5,
  // 3) is at 1 * 9 + 2 = 11. Only x and y are checked against the box; d and f must be valid.
  return dir.frames[static_cast<size_t>(f)][static_cast<size_t>(y - dir.y) * dir.width + (x - dir.x)];
}

}  // namespace asetest
