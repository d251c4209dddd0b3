// The test reader: file header, direction and frame headers, sections, the
// first stage (one pixel-buffer entry per changed cell) and the second stage
// (drawing, carrying over, clearing), with the decoder's consumption checks.
#include "dcc_fixture_reader.h"

#include <algorithm>
#include <stdexcept>

namespace {

// A 4-bit width code picks the bit width of a header field: code 3 means 4 bits, and code 0 means
// the field is absent and reads as 0.
const int width_table[16] = {0, 1, 2, 4, 6, 8, 10, 12, 14, 16, 20, 24, 26, 28, 30, 32};

// Reads bits upwards from the lowest bit of each byte. The position counts from the cursor's own
// first bit, so streams that start in the middle of a byte need no special case, and the size
// keeps one stream from running into the next.
struct cursor {
  const uint8_t *data;
  uint64_t start, size, pos = 0;  // start: first bit in data; size and pos in bits
  cursor(const uint8_t *d, uint64_t first_bit, uint64_t bits) : data(d), start(first_bit), size(bits) {}
  uint32_t bits(int n, bool is_signed, const char *what) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) {
      if (pos >= size) throw std::runtime_error(std::string("end of data in ") + what);
      uint64_t b = start + pos++;
      if ((data[b / 8] >> (b % 8)) & 1) v |= uint32_t{1} << i;
    }
    // Extends the sign: a 4-bit 14 (1110) becomes -2. A 32-bit value already has its sign in
    // place, and a shift by 32 would be undefined.
    if (is_signed && n > 0 && n < 32 && (v >> (n - 1)) & 1) v |= ~uint32_t{0} << n;
    return v;
  }
};

// Pieces of a span cut at the grid lines (every 4 pixels from the direction
// box's edge), a last piece of 1 pixel joined to the one before it.
}  // namespace

// An offset of 3 and a length of 6 give pieces of 1, 4 and 1, which end as 1 and 5. An empty span
// still gives one piece of 0, so a frame without pixels keeps a cell in each direction.
std::vector<int32_t> dcc_fixture_cut(int32_t offset, int32_t length) {
  std::vector<int32_t> pieces;
  int32_t x = offset, end = offset + length;
  if (length == 0) return {0};
  while (x < end) {
    int32_t next = (x / 4 + 1) * 4;
    if (next > end) next = end;
    pieces.push_back(next - x);
    x = next;
  }
  // Only a last piece is joined. A first piece of 1 stays as it is, and so does a span that is one
  // pixel long.
  if (pieces.size() > 1 && pieces.back() == 1) {
    pieces.pop_back();
    pieces.back() += 1;
  }
  return pieces;
}

namespace {

std::vector<int32_t> cut(int32_t offset, int32_t length) { return dcc_fixture_cut(offset, length); }

// The values are codes into pixel_values while the first stage runs and palette indexes
// afterwards. Frame and cell tell the second stage where the entry belongs.
struct entry {
  uint8_t val[4];
  int frame, cell;
};

// Reads one direction in stream order: headers, optional bytes, stream sizes, colour map, then the
// streams. Both stages take bits from the same last stream, so the first must finish for all
// frames before the second draws any.
void read_direction(const uint8_t *data, uint64_t nbytes, int32_t nb_frames, dcc_fixture_direction *dir) {
  cursor c(data, 0, nbytes * 8);
  dir->outsize_coded = c.bits(32, false, "outsize_coded");
  dir->compression_flag = c.bits(2, false, "compression_flag");
  for (uint32_t &w : dir->width_codes) w = c.bits(4, false, "width code");
  int64_t xmin = INT32_MAX, ymin = INT32_MAX, xmax = INT32_MIN, ymax = INT32_MIN;
  std::vector<dcc_box_rec> boxes;
  bool any_optional = false;
  for (int32_t f = 0; f < nb_frames; ++f) {
    dcc_fixture_frame_header h;
    const int *wt = width_table;
    const uint32_t *code = dir->width_codes;
    h.variable0 = c.bits(wt[code[0]], false, "variable0");
    h.width = c.bits(wt[code[1]], false, "width");
    h.height = c.bits(wt[code[2]], false, "height");
    h.xoffset = static_cast<int32_t>(c.bits(wt[code[3]], true, "xoffset"));
    h.yoffset = static_cast<int32_t>(c.bits(wt[code[4]], true, "yoffset"));
    h.optional_bytes = c.bits(wt[code[5]], false, "optional_bytes");
    h.coded_bytes = c.bits(wt[code[6]], false, "coded_bytes");
    h.bottom_up = static_cast<int32_t>(c.bits(1, false, "bottom_up"));
    any_optional = any_optional || h.optional_bytes != 0;
    dcc_box_rec b;
    b.width = static_cast<int32_t>(h.width);
    b.height = static_cast<int32_t>(h.height);
    b.xmin = h.xoffset;
    b.xmax = h.xoffset + b.width - 1;
    // For a bottom-up frame yoffset is the top row, otherwise the bottom one: a yoffset of -1 with
    // height 8 covers rows -8 to -1.
    b.ymin = h.bottom_up ? h.yoffset : h.yoffset - b.height + 1;
    b.ymax = b.ymin + b.height - 1;
    xmin = std::min<int64_t>(xmin, b.xmin);
    ymin = std::min<int64_t>(ymin, b.ymin);
    xmax = std::max<int64_t>(xmax, b.xmax);
    ymax = std::max<int64_t>(ymax, b.ymax);
    boxes.push_back(b);
    dir->frames.push_back(h);
  }
  dir->box.xmin = static_cast<int32_t>(xmin);
  dir->box.ymin = static_cast<int32_t>(ymin);
  dir->box.xmax = static_cast<int32_t>(xmax);
  dir->box.ymax = static_cast<int32_t>(ymax);
  dir->box.width = static_cast<int32_t>(static_cast<uint32_t>(xmax - xmin + 1));
  dir->box.height = static_cast<int32_t>(static_cast<uint32_t>(ymax - ymin + 1));
  if (any_optional) {
    // Optional bytes start on a byte boundary, so bit 13 moves on to 16. Without any such bytes
    // nothing is skipped, and the next field follows directly.
    c.pos = (c.pos + 7) / 8 * 8;
    for (dcc_fixture_frame_header &h : dir->frames)
      for (uint32_t i = 0; i < h.optional_bytes; ++i)
        h.optional_data.push_back(static_cast<uint8_t>(c.bits(8, false, "optional bytes")));
  }
  // Sizes that the flag leaves out stay 0. Their streams are then empty, and the first stage tests
  // for that before it reads from them.
  const bool equal_stream = dir->compression_flag & 2, encoding_streams = dir->compression_flag & 1;
  if (equal_stream) dir->stream_sizes[0] = c.bits(20, false, "equal_cell size");
  dir->stream_sizes[1] = c.bits(20, false, "pixel_mask size");
  if (encoding_streams) {
    dir->stream_sizes[2] = c.bits(20, false, "encoding_type size");
    dir->stream_sizes[3] = c.bits(20, false, "raw_pixel size");
  }
  // The set bits, in ascending order, number the colours: with bits 0, 5 and 9 set, code 1 stands
  // for palette index 5.
  for (int i = 0; i < 256; ++i)
    if (c.bits(1, false, "pixel values")) dir->pixel_values.push_back(static_cast<uint8_t>(i));
  // The four sized streams lie end to end without alignment, and the codes stream takes all the
  // bits that remain.
  uint64_t p = c.pos;
  std::vector<cursor> s;
  for (int i = 0; i < 4; ++i) {
    s.emplace_back(data, p, dir->stream_sizes[i]);
    p += dir->stream_sizes[i];
  }
  // Must come before the codes cursor is made, whose unsigned size would wrap if p were past the
  // end.
  if (p > nbytes * 8) throw std::runtime_error("streams longer than the direction");
  cursor &equal = s[0], &mask_s = s[1], &encoding = s[2], &raw = s[3];
  cursor codes(data, p, nbytes * 8 - p);

  // First stage.
  const int32_t W = dir->box.width, H = dir->box.height;
  // Rounds up: 9 pixels need 3 cells. A width or height of 0 still gives 1, because the division
  // truncates towards zero.
  const int32_t nbw = (W - 1) / 4 + 1, nbh = (H - 1) / 4 + 1;
  // Index of the newest entry for each buffer cell, or -1 before the first one.
  std::vector<int> latest(static_cast<size_t>(nbw) * nbh, -1);
  std::vector<entry> entries;
  for (int32_t f = 0; f < nb_frames; ++f) {
    const dcc_box_rec &b = boxes[f];
    int32_t dx = b.xmin - dir->box.xmin, dy = b.ymin - dir->box.ymin;
    std::vector<int32_t> cols = cut(dx, b.width), rows = cut(dy, b.height);
    for (size_t y = 0; y < rows.size(); ++y)
      for (size_t x = 0; x < cols.size(); ++x) {
        // Every piece after the first starts on a grid line, so piece x lies in buffer column dx /
        // 4 + x.
        size_t m = static_cast<size_t>(dy / 4 + y) * nbw + (dx / 4 + x);
        if (m >= latest.size()) throw std::runtime_error("cell outside the buffer grid");
        int prev = latest[m];
        // The first entry in a buffer cell has nothing to inherit, so all four values are new and
        // neither equal_cell nor pixel_mask is read.
        unsigned mask = 15;
        if (prev >= 0) {
          // A set bit means that no entry is made. The latest index stays, so a later frame still
          // inherits from the older entry.
          if (dir->stream_sizes[0] != 0 && equal.bits(1, false, "equal_cell")) continue;
          mask = mask_s.bits(4, false, "pixel_mask");
        }
        int nb_pix = __builtin_popcount(mask);
        bool raw_values = nb_pix != 0 && dir->stream_sizes[2] != 0 && encoding.bits(1, false, "encoding_type");
        uint32_t stored[4];
        int n = 0;
        uint32_t before = 0;
        for (int i = 0; i < nb_pix; ++i) {
          uint32_t v;
          if (raw_values) {
            v = raw.bits(8, false, "raw_pixel");
          } else {
            // Values are coded as distances from the one before, in groups of 4 bits, where 15
            // means that another group follows: after 3, the groups 15 and 2 give 20.
            v = before;
            uint32_t g;
            do {
              g = codes.bits(4, false, "increments");
              v += g;
            } while (g == 15);
          }
          // A repeated value ends the list early. As the comparison starts from 0, a first value
          // of 0 leaves the list empty.
          if (v == before) break;
          stored[n++] = v;
          before = v;
        }
        entry e;
        // New values are handed out from the last one back. With 2, 5, 9 stored and mask 1011,
        // val[0] is 9, val[1] is 5, val[3] is 2, and val[2] comes from the previous entry. Once
        // the stored values run out, the rest are 0.
        int next = n - 1;
        for (int k = 0; k < 4; ++k) {
          if (!(mask & (1u << k))) {
            e.val[k] = entries[prev].val[k];
          } else {
            e.val[k] = next >= 0 ? static_cast<uint8_t>(stored[next]) : 0;
            --next;
          }
        }
        e.frame = f;
        e.cell = static_cast<int>(y * cols.size() + x);
        latest[m] = static_cast<int>(entries.size());
        entries.push_back(e);
        if (entries.size() > 85000) throw std::runtime_error("more than 85000 entries");
      }
  }
  // Waits until all entries exist, because inherited values are copied as codes and would
  // otherwise be mapped twice. A code beyond the map becomes 0.
  for (entry &e : entries)
    for (uint8_t &v : e.val) v = v < dir->pixel_values.size() ? dir->pixel_values[v] : 0;
  dir->nb_entries = static_cast<int>(entries.size());

  // Second stage.
  std::vector<uint8_t> bmp(static_cast<size_t>(W) * H, 0), tmp;
  // Size and place of the cell last drawn in a buffer cell. The -1 matches no real size, so
  // nothing is carried before a first drawing.
  struct last { int32_t w = -1, h = -1, x0 = 0, y0 = 0; };
  std::vector<last> lasts(latest.size());
  size_t next_entry = 0;
  for (int32_t f = 0; f < nb_frames; ++f) {
    const dcc_box_rec &b = boxes[f];
    int32_t dx = b.xmin - dir->box.xmin, dy = b.ymin - dir->box.ymin;
    std::vector<int32_t> cols = cut(dx, b.width), rows = cut(dy, b.height);
    dcc_enc_image out;
    out.width = W;
    out.height = H;
    out.pixels.assign(bmp.size(), 0);
    int32_t y0 = dy;
    for (size_t y = 0; y < rows.size(); ++y) {
      int32_t x0 = dx, h = rows[y];
      for (size_t x = 0; x < cols.size(); ++x) {
        int32_t w = cols[x];
        last &B = lasts[static_cast<size_t>(y0 / 4) * nbw + x0 / 4];
        int cell = static_cast<int>(y * cols.size() + x);
        auto at = [&](std::vector<uint8_t> &img, int32_t px, int32_t py) -> uint8_t & {
          return img[static_cast<size_t>(py) * W + px];
        };
        bool copy = true;
        // Entries were made in the same frame and cell order, so looking at the next one is
        // enough. A mismatch means that the first stage skipped this cell.
        if (next_entry < entries.size() && entries[next_entry].frame == f && entries[next_entry].cell == cell) {
          const entry &e = entries[next_entry++];
          // The number of different leading values sets the bits per pixel: 9, 9 needs none, 9, 0,
          // 0 needs one, and 9, 5, 0 needs two.
          int n = e.val[0] == e.val[1] ? 0 : e.val[1] == e.val[2] ? 1 : 2;
          for (int32_t j = 0; j < h; ++j)
            for (int32_t i = 0; i < w; ++i)
              at(bmp, x0 + i, y0 + j) = n == 0 ? e.val[0] : e.val[codes.bits(n, false, "pixel codes")];
        } else if (w == B.w && h == B.h) {
          // Goes through tmp because the old and new places can overlap when the cell has shifted
          // by a few pixels. A direct copy could read pixels it had just overwritten.
          tmp.clear();
          for (int32_t j = 0; j < h; ++j)
            for (int32_t i = 0; i < w; ++i) tmp.push_back(at(bmp, B.x0 + i, B.y0 + j));
          for (int32_t j = 0; j < h; ++j)
            for (int32_t i = 0; i < w; ++i) at(bmp, x0 + i, y0 + j) = tmp[static_cast<size_t>(j) * w + i];
        } else {
          // A cell of another size cannot be carried. It is cleared in the buffer, and the output
          // image is already 0 there.
          for (int32_t j = 0; j < h; ++j)
            for (int32_t i = 0; i < w; ++i) at(bmp, x0 + i, y0 + j) = 0;
          copy = false;
        }
        if (copy)
          for (int32_t j = 0; j < h; ++j)
            for (int32_t i = 0; i < w; ++i) at(out.pixels, x0 + i, y0 + j) = at(bmp, x0 + i, y0 + j);
        // Recorded for drawn, carried and cleared cells alike, since the next frame compares with
        // the latest visit.
        B.w = w;
        B.h = h;
        B.x0 = x0;
        B.y0 = y0;
        x0 += w;
      }
      y0 += h;
    }
    dir->images.push_back(std::move(out));
  }

  const char *names[3] = {"equal_cell", "pixel_mask", "encoding_type"};
  for (int i = 0; i < 3; ++i)
    if (s[i].pos != s[i].size) throw std::runtime_error(std::string(names[i]) + " stream not read completely");
  // Up to 7 unread bits are accepted as padding to a whole byte; 8 or more are an error.
  if (codes.pos + 7 < codes.size) throw std::runtime_error("pixel_code_and_displacment stream not read completely");
}

uint32_t le32(const std::vector<uint8_t> &b, size_t at) {
  if (at + 4 > b.size()) throw std::runtime_error("file header cut short");
  // The top byte is widened before the shift, so that values from 128 up do not land in the sign
  // bit of an int.
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

}  // namespace

// Appends to the lists in *file and indexes them from 0, so it needs a freshly made one. After a
// failure *file keeps what was read until then.
bool dcc_fixture_read(const std::vector<uint8_t> &bytes, dcc_fixture_file *file, std::string *error) {
  try {
    if (bytes.size() < 15) throw std::runtime_error("file header cut short");
    file->file_signature = bytes[0];
    file->version = bytes[1];
    file->directions = bytes[2];
    file->frames_per_dir = static_cast<int32_t>(le32(bytes, 3));
    file->tag = static_cast<int32_t>(le32(bytes, 7));
    file->final_dc6_size = static_cast<int32_t>(le32(bytes, 11));
    if (file->directions > 32 || file->frames_per_dir < 0 || file->frames_per_dir > 256)
      throw std::runtime_error("more directions or frames than the decoder holds");
    for (int d = 0; d < file->directions; ++d)
      file->dir_offsets.push_back(static_cast<int32_t>(le32(bytes, 15 + 4 * static_cast<size_t>(d))));
    for (int d = 0; d < file->directions; ++d) {
      int64_t begin = file->dir_offsets[d];
      // A direction ends where the next one begins, and the last at the end of the file, so the
      // offsets must not decrease.
      int64_t end = d + 1 < file->directions ? file->dir_offsets[d + 1] : static_cast<int64_t>(bytes.size());
      if (begin < 0 || end < begin || end > static_cast<int64_t>(bytes.size()))
        throw std::runtime_error("direction offsets outside the file");
      file->dirs.emplace_back();
      read_direction(bytes.data() + begin, static_cast<uint64_t>(end - begin), file->frames_per_dir,
                     &file->dirs.back());
    }
  } catch (const std::exception &e) {
    if (error != nullptr) *error = "direction " + std::to_string(file->dirs.size() - 1) + ": " + e.what();
    return false;
  }
  return true;
}
