// First decoding stage: what changes in every cell of every frame.
//
// Cells are visited frame by frame, then row by row and column by column of
// the frame grid. Reads of one cell, in this order:
//
//   stream                      bits        read when
//   equal_cell                  1           the buffer cell has an entry and the stream is present;
//                                           1 means unchanged: no entry is made
//   pixel_mask                  4           the buffer cell has an entry (else the mask is 15);
//                                           bit k set: val[k] changes
//   encoding_type               1           nb_pix (set bits of the mask) > 0 and the stream is present
//   raw_pixel                   8 a value   encoding bit 1
//   pixel_code_and_displacment  4 a group   encoding bit 0: each value is the previous one plus
//                                           groups summed while a group is 15
//
// At most nb_pix values are decoded; a value equal to the previous one (0 for
// the first) ends the list. The values are handed to the set bits of the mask
// from the last one backward, lowest bit first; set bits left over get 0, clear
// bits keep the buffer cell's previous entry. Values index the direction's
// pixel_values table until the end of the stage turns them into palette indexes.
#include "dcc_pixel_buffer.h"

#include <allegro.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "dcc_allocation.h"
#include "dcc_bitstream.h"
#include "dcc_cell_grids.h"
#include "dcc_error.h"
#include "dcc_limits.h"

namespace {

constexpr uint8_t dcc_bit_count[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};
constexpr dcc_pixel_entry dcc_unused_entry = {{0, 0, 0, 0}, -1, -1};

// An entry's four colours as one word, colour k in byte k (counted from the
// lowest), and back.
inline uint32_t dcc_load_colours(const uint8_t *val) {
  uint32_t word;
  memcpy(&word, val, sizeof word);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  word = __builtin_bswap32(word);
#endif
  return word;
}
inline void dcc_store_colours(uint8_t *val, uint32_t word) {
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  word = __builtin_bswap32(word);
#endif
  memcpy(val, &word, sizeof word);
}

// How the values of a cell meet a mask. The values are held as a word, the
// latest in its lowest byte and 0 past the last: so byte j is the value that
// the mask's j-th lowest set bit takes. The set bits of a mask of four bits
// are one run or two: the values of the first run move up by `first_shift`
// bits, those of the second (the bytes outside `first_run`) by
// `second_shift`. `kept` holds the bytes of the previous colours that the
// mask keeps.
struct dcc_mask_use {
  uint32_t kept, first_run;
  uint8_t first_shift, second_shift;
};
constexpr dcc_mask_use dcc_mask_use_of(uint32_t mask) {
  dcc_mask_use use{0, 0, 0, 0};
  int j = 0, runs = 0;
  bool in_run = false;
  for (int k = 0; k < DCC_CELL_COLOURS; ++k) {
    const bool set = mask >> k & 1u;
    if (set && !in_run) ++runs;
    in_run = set;
    if (!set) {
      use.kept |= 0xFFu << (8 * k);
      continue;
    }
    if (runs == 1) {
      use.first_run |= 0xFFu << (8 * j);
      use.first_shift = static_cast<uint8_t>(8 * (k - j));
    } else {
      use.second_shift = static_cast<uint8_t>(8 * (k - j));
    }
    ++j;
  }
  return use;
}
constexpr dcc_mask_use dcc_mask_uses[16] = {
    dcc_mask_use_of(0),  dcc_mask_use_of(1),  dcc_mask_use_of(2),  dcc_mask_use_of(3),
    dcc_mask_use_of(4),  dcc_mask_use_of(5),  dcc_mask_use_of(6),  dcc_mask_use_of(7),
    dcc_mask_use_of(8),  dcc_mask_use_of(9),  dcc_mask_use_of(10), dcc_mask_use_of(11),
    dcc_mask_use_of(12), dcc_mask_use_of(13), dcc_mask_use_of(14), dcc_mask_use_of(15)};

// The colours of a cell whose mask is not 15: the previous ones where the
// mask's bits are clear, the values (as dcc_mask_use holds them) where they
// are set. With a mask of 15 the colours are the values.
inline uint32_t dcc_mixed_colours(uint32_t previous, uint32_t values, uint32_t mask) {
  const dcc_mask_use &use = dcc_mask_uses[mask];
  return (previous & use.kept) | (values & use.first_run) << use.first_shift |
         (values & ~use.first_run) << use.second_shift;
}

struct dcc_free_deleter {
  void operator()(void *p) const { free(p); }
};

// A stream cursor of the direction, worked on in a copy of the stage's own:
// the stage's stores into the pixel buffer could otherwise alias the cursor
// in the record, which would then be stored and loaded again at every read.
// The reads of a cell are of 1 to 8 bits: they are taken from a window of the
// stream's next bits, held in a register and refilled from the cursor's place
// when it runs short; the cursor is moved on by what the window gave only on
// a refill and on the way out. The copy goes back into the record when the
// stage returns, by any way, and around a read too close to the stream's end
// for a window, which the record's cursor takes.
//
// The window holds its bits under a marker, one set bit just above the last
// of them: n bits are there while the window shifted down by n is not 0, and
// how many are left is the marker's place, worked out only on a refill.
class dcc_stage_stream {
 public:
  explicit dcc_stage_stream(dcc_bitstream_rec *home) : home_(home), cur_(*home) {}
  ~dcc_stage_stream() {
    settle();
    *home_ = cur_;
  }
  dcc_stage_stream(const dcc_stage_stream &) = delete;
  dcc_stage_stream &operator=(const dcc_stage_stream &) = delete;

  // dcc_read_unsigned on the stream, for 1 to 32 bits.
  int read(int nb_bit, uint32_t *value) {
    if (window_ >> nb_bit) {
      take(nb_bit, value);
      return 0;
    }
    return refill_and_read(nb_bit, value);
  }

 private:
  static constexpr int most_bits = 63;  // a window's bits, below its marker
  void take(int nb_bit, uint32_t *value) {
    *value = static_cast<uint32_t>(window_ & ((uint64_t{1} << nb_bit) - 1));
    window_ >>= nb_bit;
  }
  // Moves the cursor past the bits that the window gave, and empties it.
  void settle() {
    const int left = window_ ? most_bits - __builtin_clzll(window_) : 0;
    dcc_advance_bits(&cur_, static_cast<uint32_t>(filled_ - left));
    filled_ = 0;
    window_ = 0;
  }
  int refill_and_read(int nb_bit, uint32_t *value) {
    settle();
    uint64_t bits;
    if (dcc_peek_bits(&cur_, &bits)) {
      // Every bit of the 8 bytes from the cursor's byte on is in the stream.
      filled_ = std::min(64 - cur_.cur_bit, most_bits);
      const uint64_t marker = uint64_t{1} << filled_;
      window_ = (bits & (marker - 1)) | marker;
      take(nb_bit, value);
      return 0;
    }
    *home_ = cur_;
    const int failed = dcc_read_bits(home_, nb_bit, 0, value);
    cur_ = *home_;
    return failed;
  }

  dcc_bitstream_rec *home_;
  dcc_bitstream_rec cur_;  // the stream's place where the window starts
  uint64_t window_ = 0;    // the stream's next bits, the first in bit 0, under the marker; 0 when empty
  int filled_ = 0;         // bits the window was filled with
};

// The latest pixel-buffer entry made for each buffer cell of the direction,
// -1 for none, for the length of the stage.
using dcc_cell_buffer = std::unique_ptr<int32_t[], dcc_free_deleter>;

// The preparation of direction d, before its cells are read: the pixel
// buffer, the memory budget of what follows, the buffer grid, the direction
// bitmap (cleared), and the cell buffer, all entries none. 0 or 1.
int dcc_prepare_direction(dcc_file_rec *record, int d, dcc_cell_buffer *cell_buffer, int32_t *nb_cells) {
  dcc_direction_rec *dir = &record->direction[d];

  const int pixel_buffer_bytes = static_cast<int>(sizeof(dcc_pixel_entry)) * DCC_MAX_PIXEL_ENTRIES;
  dir->pixel_buffer = static_cast<dcc_pixel_entry *>(malloc(pixel_buffer_bytes));
  if (!dir->pixel_buffer) {
    record->failure = DCC_FAILURE_MEMORY;
    dcc_error_set("dcc_fill_pixel_buffer() : can't allocate %i bytes for pixel_buffer (max entry = %i)\n",
                  pixel_buffer_bytes, DCC_MAX_PIXEL_ENTRIES);
    return 1;
  }
  // Only what a reader of the list looks at is set: the entries in use, and
  // the one behind the last of them, in the state of an entry not in use
  // (frame -1), which ends the list. A direction uses a few thousand of the
  // 85,000 entries; the rest stay untouched memory.
  dir->pixel_buffer[0] = dcc_unused_entry;

  // A direction too large to hold is refused before its grid is allocated.
  if (dcc_direction_sides_fit(record, d)) {
    dcc_arena_reserve(record);
    const int64_t needed = dcc_decode_bytes_with(record, d);
    if (needed > record->memory_cap) {
      record->failure = DCC_FAILURE_MEMORY_CAP;
      dcc_error_set("dcc_fill_pixel_buffer() : direction %i needs %lli bytes or more for its bitmaps and cell grids "
                    "with the directions decoded before it, more than the %lli bytes that decoding may hold\n",
                    d, static_cast<long long>(needed), static_cast<long long>(record->memory_cap));
      return 1;
    }
    if (dcc_prepare_buffer_cells(record, d)) return 1;
    dir->bmp = create_bitmap(dir->box.width, dir->box.height);
    if (!dir->bmp) record->failure = DCC_FAILURE_MEMORY;
  }
  if (!dir->bmp) {
    dcc_error_set("dcc_fill_pixel_buffer() : can't create buffer bitmap of %i * %i pixels\n", dir->box.width,
                  dir->box.height);
    return 1;
  }
  clear_bitmap(dir->bmp);

  *nb_cells = static_cast<int32_t>(dcc_grid_cells(dir->nb_cells_w, dir->nb_cells_h));
  cell_buffer->reset(static_cast<int32_t *>(malloc(sizeof(int32_t) * static_cast<size_t>(*nb_cells))));
  if (!*cell_buffer) {
    record->failure = DCC_FAILURE_MEMORY;
    dcc_error_set("dcc_fill_pixel_buffer() : can't allocate %i bytes for cell_buffer (%i cells)\n",
                  static_cast<int>(sizeof(int32_t)) * *nb_cells, *nb_cells);
    return 1;
  }
  for (int32_t i = 0; i < *nb_cells; ++i) (*cell_buffer)[i] = -1;
  return 0;
}

// The five streams of a direction as the stage reads them.
struct dcc_stage_streams {
  explicit dcc_stage_streams(dcc_direction_rec *dir)
      : equal_cell(&dir->equal_cell), pixel_mask(&dir->pixel_mask), encoding_type(&dir->encoding_type),
        raw_pixel(&dir->raw_pixel), increments(&dir->pixel_code_and_displacment) {}
  dcc_stage_stream equal_cell, pixel_mask, encoding_type, raw_pixel, increments;
};

// Reads what changes in every cell of frame f of direction d, whose grid is
// built, appending an entry for each cell that is not unchanged; *last is the
// index of the latest entry made. 0 or 1.
inline __attribute__((always_inline)) int dcc_read_cell_changes(dcc_file_rec *record, int d, int f,
                                                                int32_t *cell_buffer, int32_t nb_cells,
                                                                dcc_stage_streams &streams, int32_t *last_entry) {
  dcc_direction_rec *dir = &record->direction[d];
  dcc_pixel_entry *const buffer = dir->pixel_buffer;
  const dcc_frame_rec *frame = &record->frame[d][f];
  const int32_t cx0 = (frame->box.xmin - dir->box.xmin) / DCC_CELL_SIDE;
  const int32_t cy0 = (frame->box.ymin - dir->box.ymin) / DCC_CELL_SIDE;

  // Loaded once: the entries written below could otherwise alias them.
  const int32_t frame_w = frame->nb_cells_w, frame_h = frame->nb_cells_h, dir_w = dir->nb_cells_w;
  const bool has_equal_cell = dir->equal_cell_bitstream_size != 0;
  const bool has_encoding_type = dir->encoding_type_bitstream_size != 0;
  int32_t last = *last_entry;
  // The entries made are told back on every way out, a failure's too.
  struct dcc_tell_last {
    int32_t *out;
    const int32_t &last;
    ~dcc_tell_last() { *out = last; }
  } tell_last{last_entry, last};
  for (int32_t y = 0; y < frame_h; ++y) {
    // The buffer cells of a row follow each other: a row that would run
    // past the grid is decoded up to the first cell outside it, which fails.
    const int32_t by = cy0 + y, row_first = by * dir_w + cx0;
    const int32_t x_end = row_first + frame_w <= nb_cells ? frame_w : std::max(nb_cells - row_first, 0);
    int32_t *const row_cells = cell_buffer + row_first;
    for (int32_t x = 0; x < x_end; ++x) {
      // The buffer cell's index (row_first + x) and column (cx0 + x) are
      // worked out where a message names them, so that the loop holds no
      // register for them.
      const int32_t prev = row_cells[x];
      uint32_t mask = (1u << DCC_CELL_COLOURS) - 1;  // a first visit sets every colour
      if (prev >= 0) {
        if (has_equal_cell) {
          uint32_t equal;
          if (streams.equal_cell.read(1, &equal)) {
            dcc_error_append("dcc_fill_pixel_buffer() : equal_cell bitstream\ndirection %i, frame %i, curr_cell %i\n",
                             d, f, row_first + x);
            return 1;
          }
          if (equal) continue;
        }
        if (streams.pixel_mask.read(DCC_PIXEL_MASK_BITS, &mask)) {
          dcc_error_append("dcc_fill_pixel_buffer() : pixel_mask bitstream\ndirection %i, frame %i, curr_cell %i\nx=%i, y=%i\n",
                           d, f, row_first + x, x, y);
          return 1;
        }
      }
      const int nb_pix = dcc_bit_count[mask];

      uint32_t raw = 0;
      if (nb_pix != 0 && has_encoding_type && streams.encoding_type.read(1, &raw)) {
        dcc_error_append("dcc_fill_pixel_buffer() :\n   encoding_type bitstream, direction %i, frame %i, curr_cell %i\n   nb_pix = %i, curr_cell_x y = %i %i\n",
                         d, f, row_first + x, nb_pix, cx0 + x, by);
        return 1;
      }

      uint32_t values = 0;  // the low bytes of the values stored, the latest lowest
      uint32_t previous = 0;
      if (raw) {
        for (int i = 0; i < nb_pix; ++i) {
          uint32_t v;
          if (streams.raw_pixel.read(8, &v)) {
            dcc_error_append("dcc_fill_pixel_buffer() :\n   raw_pixel bitstream, direction %i, frame %i, curr_cell %i\n   nb_pix = %i, curr_cell_x y = %i %i\n",
                             d, f, row_first + x, nb_pix, cx0 + x, by);
            return 1;
          }
          if (v == previous) break;
          values = values << 8 | v;
          previous = v;
        }
      } else {
        for (int i = 0; i < nb_pix; ++i) {
          uint32_t group, v = previous;
          do {
            if (streams.increments.read(DCC_INCREMENT_BITS, &group)) {
              dcc_error_append("dcc_fill_pixel_buffer() :\n   pixel_code_and_displacment bitstream, direction %i, frame %i, curr_cell %i\n",
                               d, f, row_first + x);
              return 1;
            }
            v += group;
          } while (group == DCC_INCREMENT_GO_ON);
          if (v == previous) break;
          values = values << 8 | (v & 0xFFu);
          previous = v;
        }
      }

      if (last + 1 >= DCC_MAX_PIXEL_ENTRIES) {
        dcc_error_set("dcc_fill_pixel_buffer() : can't add a new entry in pixel buffer,\nmax is %i\ndirection %i, frame %i, curr_cell %i\n   nb_pix = %i, curr_cell_x y = %i %i\n",
                      DCC_MAX_PIXEL_ENTRIES, d, f, row_first + x, nb_pix, cx0 + x, by);
        return 1;
      }
      // Made in a local and stored whole: stores of its bytes into the
      // buffer could otherwise alias everything read after them.
      dcc_pixel_entry entry = {{0, 0, 0, 0}, f, y * frame_w + x};
      // A mask other than 15 was read for a buffer cell that has an entry.
      dcc_store_colours(entry.val,
                        mask == 15 ? values : dcc_mixed_colours(dcc_load_colours(buffer[prev].val), values, mask));
      buffer[++last] = entry;
      row_cells[x] = last;
    }
    if (x_end < frame_w) {
      dcc_error_set("dcc_fill_pixel_buffer() : can't check the cell %i in cell_buffer,\nrun-time max cell is %i\ndir %i, frm %i, x=%i, y=%i\n",
                    row_first + x_end, nb_cells, d, f, x_end, y);
      return 1;
    }
  }
  return 0;
}

}  // namespace

int dcc_fill_pixel_buffer(dcc_file_rec *record, int d) {
  dcc_cell_buffer cell_buffer;
  int32_t nb_cells = 0;
  if (dcc_prepare_direction(record, d, &cell_buffer, &nb_cells)) return 1;

  dcc_direction_rec *dir = &record->direction[d];
  int32_t last = -1;
  {
    // The entry behind the last one made ends the list, on every way out:
    // set once the entries are made rather than with each of them.
    struct dcc_end_list {
      dcc_pixel_entry *buffer;
      const int32_t &last;
      ~dcc_end_list() {
        if (last + 1 < DCC_MAX_PIXEL_ENTRIES) buffer[last + 1] = dcc_unused_entry;
      }
    } end_list{dir->pixel_buffer, last};
    dcc_stage_streams streams(dir);
    for (int f = 0; f < record->frames_per_dir; ++f) {
      if (dcc_prepare_frame_cells(record, d, f)) return 1;
      if (dcc_read_cell_changes(record, d, f, cell_buffer.get(), nb_cells, streams, &last)) return 1;
    }
  }

  dcc_pixel_entry *const buffer = dir->pixel_buffer;
  const uint8_t *const pixel_values = dir->pixel_values;
  for (int32_t i = 0; i <= last; ++i) {
    const uint32_t word = dcc_load_colours(buffer[i].val);
    dcc_store_colours(buffer[i].val, uint32_t{pixel_values[word & 0xFFu]} | uint32_t{pixel_values[word >> 8 & 0xFFu]} << 8 |
                                         uint32_t{pixel_values[word >> 16 & 0xFFu]} << 16 |
                                         uint32_t{pixel_values[word >> 24]} << 24);
  }
  dir->nb_pixel_entries = last + 1;
  return 0;
}
