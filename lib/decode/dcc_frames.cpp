// Second decoding stage: the frames drawn over the direction bitmap.
//
// Frame cells are visited in the first stage's order. A cell is, in turn:
//   - coded anew, when the next pixel-buffer entry names this frame and cell:
//     val[0] == val[1]  the whole cell is val[0], no bits read;
//     val[1] == val[2]  one bit per pixel from pixel_code_and_displacment,
//                       code c gives val[c];
//     otherwise         two bits per pixel, code c gives val[c];
//     pixels are read row by row, left to right, right behind the increments
//     that the first stage read from the same stream;
//   - carried over, when it has the size of the frame cell last drawn in its
//     buffer cell: those pixels move from that cell's place to this one;
//   - colour 0 otherwise.
// The direction bitmap keeps the picture from one frame to the next; each
// saved frame holds only the frame's own cells, 0 elsewhere. Cells are drawn
// straight into the lines of the direction bitmap, a memory bitmap whose
// line[y] points at row y's pixels, one byte each.
#include "dcc_frames.h"

#include <allegro.h>

#include <cstddef>
#include <cstring>

#include "dcc_bitstream.h"
#include "dcc_error.h"
#include "dcc_frame_output.h"

namespace {
static_assert(DCC_MAX_CELL_SIDE <= 8, "a row of a cell is at most two stores of 4 bytes");

// The w x h pixels at (x0, y0) in one colour. Most cells are 4 pixels wide:
// their rows are one 32-bit store each, rows of 2 to 5 pixels two stores,
// where a memset of a length not known to the compiler is a call a row.
inline __attribute__((always_inline)) void dcc_fill_cell(BITMAP *bmp, int32_t x0, int32_t y0, int32_t w, int32_t h, uint8_t colour) {
  if (w == 4) {
    const uint32_t four = colour * 0x01010101u;
    for (int32_t y = 0; y < h; ++y) memcpy(bmp->line[y0 + y] + x0, &four, sizeof four);
    return;
  }
  if (w >= 2) {
    // 2, 3 or 5 pixels (a cell is at most DCC_MAX_CELL_SIDE wide): two
    // stores of 2 or 4 bytes, overlapping where the row is narrower than both.
    const uint32_t four = colour * 0x01010101u;
    const uint16_t two = static_cast<uint16_t>(four);
    for (int32_t y = 0; y < h; ++y) {
      uint8_t *row = bmp->line[y0 + y] + x0;
      if (w >= 4) {
        memcpy(row, &four, 4);
        memcpy(row + w - 4, &four, 4);
      } else {
        memcpy(row, &two, 2);
        memcpy(row + w - 2, &two, 2);
      }
    }
    return;
  }
  for (int32_t y = 0; y < h; ++y) memset(bmp->line[y0 + y] + x0, colour, w);
}

// The four colours of a coded cell: `packed` holds colour c in its byte c;
// c0 holds colour 0 in each of its eight bytes, c2 colour 2, x01 colours 0
// and 1 xor-ed in each byte, x23 colours 2 and 3.
struct dcc_cell_colours {
  uint32_t packed;
  uint64_t c0, x01, c2, x23;
  explicit dcc_cell_colours(const dcc_pixel_entry *entry)
      : packed(uint32_t{entry->val[0]} | uint32_t{entry->val[1]} << 8 | uint32_t{entry->val[2]} << 16 |
               uint32_t{entry->val[3]} << 24),
        c0((packed & 0xFFu) * every_byte),
        x01(((packed ^ packed >> 8) & 0xFFu) * every_byte),
        c2((packed >> 16 & 0xFFu) * every_byte),
        x23(((packed >> 16 ^ packed >> 24) & 0xFFu) * every_byte) {}
  uint8_t of(uint64_t code) const { return static_cast<uint8_t>(packed >> (code * 8)); }
  static constexpr uint64_t every_byte = 0x0101010101010101u;
};

// Which pixels a byte of codes picks a colour for, as byte masks (0xFF where
// picked), one byte a pixel, the first pixel's lowest:
//   one[b]  the eight codes of 1 bit in b: where the code is 1;
//   two[b]  the four codes of 2 bits in b: in the low four bytes where the
//           code's low bit is set, in the high four where its high bit is.
struct dcc_pick_tables {
  uint64_t one[256];
  uint64_t two[256];
};
constexpr dcc_pick_tables dcc_make_pick_tables() {
  dcc_pick_tables t{};
  for (int b = 0; b < 256; ++b) {
    uint64_t one = 0, two = 0;
    for (int k = 0; k < 8; ++k)
      if (b >> k & 1) one |= uint64_t{0xFF} << (8 * k);
    for (int k = 0; k < 4; ++k) {
      if (b >> (2 * k) & 1) two |= uint64_t{0xFF} << (8 * k);
      if (b >> (2 * k + 1) & 1) two |= uint64_t{0xFF} << (32 + 8 * k);
    }
    t.one[b] = one;
    t.two[b] = two;
  }
  return t;
}
constexpr dcc_pick_tables dcc_picks = dcc_make_pick_tables();

// The helpers from here to the drawing of a cell are forced inline: left to
// the compiler, some are called out of line, a call for every two rows.
//
// The colours of pixels whose codes' low bits pick (0xFF) colour 1 over 0
// and 3 over 2 in `low`, and whose high bits pick the second pair in `high`.
inline __attribute__((always_inline)) uint64_t dcc_pick_colours(uint64_t low_pick, uint64_t high_pick, const dcc_cell_colours &colours) {
  const uint64_t low = colours.c0 ^ (colours.x01 & low_pick);
  const uint64_t high = colours.c2 ^ (colours.x23 & low_pick);
  return low ^ ((low ^ high) & high_pick);
}

// Four pixels at once: the colours of the four codes at the bottom of
// `codes` (the first pixel's lowest), the first pixel's in the lowest byte.
template <int nb_bit>
inline __attribute__((always_inline)) uint32_t dcc_four_pixels(uint32_t codes, const dcc_cell_colours &colours) {
  if (nb_bit == 1) return static_cast<uint32_t>(colours.c0 ^ (colours.x01 & dcc_picks.one[codes & 15u]));
  const uint64_t picks = dcc_picks.two[codes & 0xFFu];
  return static_cast<uint32_t>(dcc_pick_colours(picks, picks >> 32, colours));
}

// Eight pixels at once, two rows of four: the first four codes in the low
// four bytes, the next four in the high four.
template <int nb_bit>
inline __attribute__((always_inline)) uint64_t dcc_eight_pixels(uint32_t codes, const dcc_cell_colours &colours) {
  if (nb_bit == 1) return colours.c0 ^ (colours.x01 & dcc_picks.one[codes & 0xFFu]);
  const uint64_t first = dcc_picks.two[codes & 0xFFu], second = dcc_picks.two[codes >> 8 & 0xFFu];
  constexpr uint64_t low_half = 0xFFFFFFFFu;
  return dcc_pick_colours((first & low_half) | second << 32, first >> 32 | (second & ~low_half), colours);
}

// Four pixels into a row, the first pixel's byte first.
inline void dcc_put_four(uint8_t *line, uint32_t four) {
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  four = __builtin_bswap32(four);
#endif
  memcpy(line, &four, sizeof four);
}

// Draws the w x h pixels at (x0, y0) from pixel codes of nb_bit bits each,
// row by row, left to right, lowest bits first: code c gives colour c. A
// cell 4 pixels wide (most are) is made two rows at a time, any other the
// first four pixels of each row at once.
template <int nb_bit>
void dcc_draw_codes(uint64_t bits, const dcc_cell_colours &colours, BITMAP *bmp, int32_t x0, int32_t y0, int32_t w,
                    int32_t h) {
  constexpr uint64_t code_mask = (1u << nb_bit) - 1;
  if (w == 4 && h == 4) {  // most cells: two pairs of rows, no loop
    const uint64_t top = dcc_eight_pixels<nb_bit>(static_cast<uint32_t>(bits), colours);
    const uint64_t bottom = dcc_eight_pixels<nb_bit>(static_cast<uint32_t>(bits >> (8 * nb_bit)), colours);
    dcc_put_four(bmp->line[y0] + x0, static_cast<uint32_t>(top));
    dcc_put_four(bmp->line[y0 + 1] + x0, static_cast<uint32_t>(top >> 32));
    dcc_put_four(bmp->line[y0 + 2] + x0, static_cast<uint32_t>(bottom));
    dcc_put_four(bmp->line[y0 + 3] + x0, static_cast<uint32_t>(bottom >> 32));
    return;
  }
  int32_t y = 0;
  if (w == 4)
    for (; y + 2 <= h; y += 2, bits >>= 8 * nb_bit) {
      const uint64_t eight = dcc_eight_pixels<nb_bit>(static_cast<uint32_t>(bits), colours);
      dcc_put_four(bmp->line[y0 + y] + x0, static_cast<uint32_t>(eight));
      dcc_put_four(bmp->line[y0 + y + 1] + x0, static_cast<uint32_t>(eight >> 32));
    }
  for (; y < h; ++y) {
    uint8_t *line = bmp->line[y0 + y] + x0;
    int32_t x = 0;
    if (w >= 4) {
      dcc_put_four(line, dcc_four_pixels<nb_bit>(static_cast<uint32_t>(bits), colours));
      bits >>= 4 * nb_bit;
      x = 4;
    }
    for (; x < w; ++x, bits >>= nb_bit) line[x] = colours.of(bits & code_mask);
  }
}

// dcc_read_unsigned through a copy of the cursor: the cursor that the stage
// reads is a local of its own, which must not be seen by a call, lest every
// pixel stored be taken to change it.
int dcc_read_codes_aside(dcc_bitstream_rec *codes, int nb_bit, uint32_t *value) {
  dcc_bitstream_rec aside = *codes;
  const int failed = dcc_read_unsigned(&aside, nb_bit, value);
  *codes = aside;
  return failed;
}

// Draws a coded cell from its pixel codes, row by row, left to right. A cell
// takes at most 5 x 5 x 2 = 50 bits: far from the end of the stream they are
// all taken at once; nearer, a row at a time while the stream holds the whole
// cell; at its very end each pixel is read alone, so that a failure leaves the
// pixels before it drawn. 0, or 1 when the stream runs out.
int dcc_draw_cell_codes(dcc_bitstream_rec *codes, const dcc_pixel_entry *entry, BITMAP *bmp, int32_t x0, int32_t y0,
                        int32_t w, int32_t h) {
  const int nb_bit = entry->val[1] == entry->val[2] ? 1 : 2;
  const uint32_t code_mask = (1u << nb_bit) - 1;
  const int32_t cell_bits = w * h * nb_bit;
  uint64_t bits;
  if (cell_bits <= DCC_PEEK_BITS && dcc_peek_bits(codes, &bits)) {
    const dcc_cell_colours colours(entry);
    if (nb_bit == 1)
      dcc_draw_codes<1>(bits, colours, bmp, x0, y0, w, h);
    else
      dcc_draw_codes<2>(bits, colours, bmp, x0, y0, w, h);
    dcc_advance_bits(codes, static_cast<uint32_t>(cell_bits));
    return 0;
  }
  const bool whole_cell = dcc_bits_left(codes) >= static_cast<uint32_t>(cell_bits);
  for (int32_t y = 0; y < h; ++y) {
    uint8_t *line = bmp->line[y0 + y] + x0;
    if (whole_cell) {
      uint32_t row;
      dcc_read_codes_aside(codes, w * nb_bit, &row);
      for (int32_t x = 0; x < w; ++x, row >>= nb_bit) line[x] = entry->val[row & code_mask];
      continue;
    }
    for (int32_t x = 0; x < w; ++x) {
      uint32_t code;
      if (dcc_read_codes_aside(codes, nb_bit, &code)) return 1;
      line[x] = entry->val[code];
    }
  }
  return 0;
}

// Copies the w x h pixels of a cell last drawn at (sx, sy) to (x0, y0),
// through an intermediate buffer, so that overlapping rectangles copy
// as a whole. Cells are at most DCC_MAX_CELL_SIDE pixels on a side.
void dcc_move_cell(BITMAP *bmp, int32_t sx, int32_t sy, int32_t x0, int32_t y0, int32_t w, int32_t h) {
  if (w == 4) {
    uint32_t rows[DCC_MAX_CELL_SIDE];
    for (int32_t y = 0; y < h; ++y) memcpy(&rows[y], bmp->line[sy + y] + sx, sizeof rows[y]);
    for (int32_t y = 0; y < h; ++y) memcpy(bmp->line[y0 + y] + x0, &rows[y], sizeof rows[y]);
    return;
  }
  uint8_t pixels[DCC_MAX_CELL_SIDE][DCC_MAX_CELL_SIDE];
  for (int32_t y = 0; y < h; ++y) memcpy(pixels[y], bmp->line[sy + y] + sx, w);
  for (int32_t y = 0; y < h; ++y) memcpy(bmp->line[y0 + y] + x0, pixels[y], w);
}
}  // namespace

static_assert(offsetof(dcc_cell_rec, y0) == offsetof(dcc_cell_rec, x0) + 4 &&
                  offsetof(dcc_cell_rec, h) == offsetof(dcc_cell_rec, w) + 4 &&
                  offsetof(dcc_cell_rec, last_h) == offsetof(dcc_cell_rec, last_w) + 4 &&
                  offsetof(dcc_cell_rec, last_y0) == offsetof(dcc_cell_rec, last_x0) + 4,
              "a cell's place and size are each two 32-bit fields side by side");

int dcc_make_frames(dcc_file_rec *record, int d) {
  dcc_direction_rec *dir = &record->direction[d];
  const int64_t nb_buffer_cells = dcc_grid_cells(dir->nb_cells_w, dir->nb_cells_h);
  for (int64_t i = 0; i < nb_buffer_cells; ++i) {
    dir->buffer_ptr[i].last_w = -1;
    dir->buffer_ptr[i].last_h = -1;
  }

  // Loaded once: the cells written below could otherwise alias them.
  BITMAP *bmp = dir->bmp;
  dcc_cell_rec *const buffer_ptr = dir->buffer_ptr;
  const dcc_pixel_entry *const pixel_buffer = dir->pixel_buffer;
  const int32_t nb_pixel_entries = dir->nb_pixel_entries, dir_w = dir->nb_cells_w;
  int32_t next_entry = 0;
  // The pixel codes are read through a copy of the direction's cursor, put
  // back on the way out: the record's own could be changed by any pixel
  // stored, for all the compiler knows, and reloaded after each.
  dcc_bitstream_rec codes = dir->pixel_code_and_displacment;
  for (int f = 0; f < record->frames_per_dir; ++f) {
    const dcc_frame_rec *frame = &record->frame[d][f];
    // Frame cell (r, c) lies over buffer cell (r + cy0, c + cx0): the one under
    // its top-left pixel.
    const int32_t cx0 = frame->cell ? frame->cell[0].x0 / DCC_CELL_SIDE : 0;
    const int32_t cy0 = frame->cell ? frame->cell[0].y0 / DCC_CELL_SIDE : 0;
    const int32_t frame_w = frame->nb_cells_w, frame_h = frame->nb_cells_h;
    // The frame cell that the next entry codes, or none when it codes none of
    // this frame's: entries come in the order the cells are visited.
    const dcc_cell_rec *const cells = frame->cell;
    const dcc_pixel_entry *entry = &pixel_buffer[next_entry];
    auto coded_cell_of = [&]() -> const dcc_cell_rec * {
      return next_entry < nb_pixel_entries && entry->frame == f ? cells + entry->frame_cell_index : nullptr;
    };
    const dcc_cell_rec *coded = coded_cell_of();
    const dcc_cell_rec *cell = cells;
    for (int32_t r = 0; r < frame_h; ++r) {
      dcc_cell_rec *buffer_cell = &buffer_ptr[(cy0 + r) * dir_w + cx0];
      for (const dcc_cell_rec *const row_end = cell + frame_w; cell != row_end; ++cell, ++buffer_cell) {
        // The buffer cell's last cell is read before this one takes its place.
        // A place (x0, y0) and a size (w, h) are each two fields side by
        // side, taken, stored and compared as one word.
        const int32_t x0 = cell->x0, y0 = cell->y0, w = cell->w, h = cell->h;
        uint64_t place, size, last_place, last_size;
        memcpy(&place, &cell->x0, sizeof place);
        memcpy(&size, &cell->w, sizeof size);
        memcpy(&last_place, &buffer_cell->last_x0, sizeof last_place);
        memcpy(&last_size, &buffer_cell->last_w, sizeof last_size);
        memcpy(&buffer_cell->last_w, &size, sizeof size);
        memcpy(&buffer_cell->last_x0, &place, sizeof place);
        if (cell == coded) {
          if (entry->val[0] == entry->val[1]) {
            dcc_fill_cell(bmp, x0, y0, w, h, entry->val[0]);
          } else if (dcc_draw_cell_codes(&codes, entry, bmp, x0, y0, w, h)) {
            dir->pixel_code_and_displacment = codes;
            dcc_error_append("dcc_make_frame() :\n   pixel_code_and_displacment bitstream, direction %i, frame %i, curr_cell %i\n",
                             d, entry->frame, entry->frame_cell_index);
            return 1;
          }
          ++next_entry;
          ++entry;
          coded = coded_cell_of();
        } else if (size == last_size) {
          if (place != last_place) {
            int32_t last_xy[2];
            memcpy(last_xy, &last_place, sizeof last_xy);
            dcc_move_cell(bmp, last_xy[0], last_xy[1], x0, y0, w, h);
          }
        } else {
          dcc_fill_cell(bmp, x0, y0, w, h, 0);
        }
      }
    }
    dir->pixel_code_and_displacment = codes;  // the record's cursor as it stands after the frame
    // The frame's cells tile its box and each cell was drawn only over its own
    // place, so the direction bitmap now holds, over the frame box, exactly
    // the frame's cells: the saved frame is that rectangle on colour 0.
    if (frame->cell)
      dcc_save_frame(record, d, f, frame->cell[0].x0, frame->cell[0].y0, frame->box.width, frame->box.height);
    else
      dcc_save_frame(record, d, f, 0, 0, 0, 0);
  }
  return 0;
}
