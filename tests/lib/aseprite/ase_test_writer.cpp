/*
 * Turns a sprite description into the bytes of an .aseprite file. A chunk's data is gathered in a
 * buffer of its own, then appended to its frame's buffer, and a finished frame is appended to the
 * file, so each size is known before it is written. Only the file's own size comes last, over four
 * bytes kept free at the start. The description is not checked: values that contradict each other
 * go out as given, which is how the tests make damaged files.
 */
#include "ase_test_writer.h"

#include <zlib.h>

#include <cstdlib>

namespace asetest {

namespace {

// Numbers go out low byte first: u16(0xA5E0) appends E0, then A5.
struct out {
  std::vector<uint8_t> b;
  void u8(unsigned v) { b.push_back(static_cast<uint8_t>(v)); }
  void u16(unsigned v) { u8(v & 0xFF), u8(v >> 8 & 0xFF); }
  void u32(uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); }
  // The cast keeps the two's complement bits: -3 becomes 0xFFFD.
  void s16(int v) { u16(static_cast<uint16_t>(v)); }
  void s32(int32_t v) { u32(static_cast<uint32_t>(v)); }
  void pad(int n) { b.insert(b.end(), n, 0); }
  void str(const std::string &s) {
    u16(static_cast<unsigned>(s.size()));
    b.insert(b.end(), s.begin(), s.end());
  }
  void raw(const std::vector<uint8_t> &v) { b.insert(b.end(), v.begin(), v.end()); }
};

// A chunk: DWORD size (with its own six bytes), WORD type, the data.
void chunk(out &frame, unsigned type, const out &data, int *count) {
  frame.u32(static_cast<uint32_t>(data.b.size() + 6));
  frame.u16(type);
  frame.raw(data.b);
  ++*count;
}

// User data names no owner; it belongs to what was written just before it, so the place of the
// call decides whose text it is.
void user_data(out &frame, bool has_text, const std::string &text, int *count) {
  out d;
  d.u32(has_text ? 1 : 0);
  if (has_text) d.str(text);
  chunk(frame, 0x2020, d, count);
}

}  // namespace

std::vector<uint8_t> deflate(const std::vector<uint8_t> &raw) {
  // compressBound gives the worst case; compress then sets size to the bytes used, and the buffer
  // is cut to that.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> packed(size);
  if (compress(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size())) != Z_OK) abort();
  packed.resize(size);
  return packed;
}

std::vector<uint8_t> write(const sprite &s) {
  out file;
  file.u32(0);
  file.u16(0xA5E0);
  file.u16(static_cast<unsigned>(s.frames.size()));
  file.u16(s.width);
  file.u16(s.height);
  file.u16(s.depth);
  file.u32(s.flags);
  file.u16(100);
  file.u32(0);
  file.u32(0);
  file.u8(s.transparent);
  file.pad(3);
  file.u16(static_cast<unsigned>(s.palette.size()));
  file.u8(1);
  file.u8(1);
  file.s16(0);
  file.s16(0);
  file.u16(16);
  file.u16(16);
  // Fills the header up to its 128 bytes.
  file.pad(84);
  for (size_t f = 0; f < s.frames.size(); ++f) {
    out frame;
    int count = 0;
    if (f == 0) {
      // The editor's order: palette, the sprite's user data, layers, tags with theirs, slices.
      out p;
      if (s.old_palette) {
        p.u16(1);
        p.u8(0);
        // The count is one byte, so a full palette of 256 is written as 0.
        p.u8(s.palette.size() == 256 ? 0 : static_cast<unsigned>(s.palette.size()));
        for (const auto &c : s.palette) p.u8(c[0]), p.u8(c[1]), p.u8(c[2]);
        chunk(frame, 0x0004, p, &count);
      } else {
        p.u32(static_cast<uint32_t>(s.palette.size()));
        p.u32(0);
        p.u32(static_cast<uint32_t>(s.palette.size() - 1));
        p.pad(8);
        for (const auto &c : s.palette) p.u16(0), p.u8(c[0]), p.u8(c[1]), p.u8(c[2]), p.u8(255);
        chunk(frame, 0x2019, p, &count);
      }
      if (s.has_text) user_data(frame, true, s.text, &count);
      for (const layer &l : s.layers) {
        out d;
        d.u16(l.flags);
        d.u16(l.type);
        d.u16(l.level);
        d.u16(0);
        d.u16(0);
        d.u16(l.blend);
        d.u8(l.opacity);
        d.pad(3);
        d.str(l.name);
        // A tilemap layer carries one more field, its tileset's index.
        if (l.type == 2) d.u32(0);
        chunk(frame, 0x2004, d, &count);
      }
      if (!s.tags.empty()) {
        out d;
        d.u16(static_cast<unsigned>(s.tags.size()));
        d.pad(8);
        for (const tag &t : s.tags) {
          d.u16(t.from);
          d.u16(t.to);
          d.u8(0);
          d.u16(0);
          d.u8(0);
          d.pad(5);
          d.u8(0), d.u8(0), d.u8(0);
          d.u8(0);
          d.str(t.name);
        }
        chunk(frame, 0x2018, d, &count);
        // A tag without text gets its chunk too, with flags 0, so that the nth chunk stays the nth
        // tag's.
        for (const tag &t : s.tags) user_data(frame, t.has_text, t.text, &count);
      }
      for (const auto &[name, k] : s.slices) {
        out d;
        d.u32(1);
        d.u32(k.pivot ? 2 : 0);
        d.u32(0);
        d.str(name);
        d.u32(0);
        d.s32(k.x);
        d.s32(k.y);
        d.u32(k.width);
        d.u32(k.height);
        if (k.pivot) d.s32(k.pivot_x), d.s32(k.pivot_y);
        chunk(frame, 0x2022, d, &count);
      }
    }
    for (const cel &c : s.frames[f].cels) {
      out d;
      d.u16(c.layer);
      d.s16(c.x);
      d.s16(c.y);
      d.u8(c.opacity);
      d.u16(c.type);
      d.s16(c.z);
      d.pad(5);
      if (c.type == 1) {
        d.u16(c.link);
      } else {
        d.u16(c.width);
        d.u16(c.height);
        // Data given ready-made goes in whatever size the cel claims.
        if (c.own_data)
          d.raw(c.data);
        else
          d.raw(c.type == 2 ? deflate(c.pixels) : c.pixels);
      }
      chunk(frame, 0x2005, d, &count);
      if (c.has_text) user_data(frame, true, c.text, &count);
    }
    // The frame's size includes its own header of 16 bytes.
    file.u32(static_cast<uint32_t>(frame.b.size() + 16));
    file.u16(0xF1FA);
    // The old 16-bit count stops at 0xFFFF; the 32-bit one below holds the true number.
    file.u16(count < 0xFFFF ? count : 0xFFFF);
    file.u16(s.frames[f].duration);
    file.pad(2);
    file.u32(static_cast<uint32_t>(count));
    file.raw(frame.b);
  }
  const uint32_t size = static_cast<uint32_t>(file.b.size());
  for (int i = 0; i < 4; ++i) file.b[i] = static_cast<uint8_t>(size >> (8 * i));
  return file.b;
}

}  // namespace asetest
