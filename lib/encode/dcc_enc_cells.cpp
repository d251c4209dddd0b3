// Per-cell decisions of a direction, in the decoder's order: frames, then the
// cells of the frame grid row by row, each over the buffer cell that holds its
// top-left pixel.
//
// A buffer cell met for the first time gets an entry with every colour new.
// Later, when the equal_cell stream exists, each cell first gets one
// equal_cell bit:
//   1 with the same size as the cell last drawn there: the decoder carries
//     that cell's pixels over from where they were (chosen when they are
//     exactly this cell's pixels);
//   1 with another size: the decoder clears the cell to palette index 0
//     (chosen when the cell is all 0);
//   0: an entry follows.
// An entry of a later visit starts with its 4-bit pixel_mask, then come the
// colours and pixel codes of dcc_enc_cell_code.
//
// The model of the direction bitmap is what makes the first choice safe:
// carried pixels are read from the decoder's bitmap as it stands when the cell
// is reached, after every earlier cell (of earlier frames and of this one) has
// been drawn.
#include "dcc_enc_cells.h"

#include <algorithm>

#include "dcc_enc_canvas.h"
#include "dcc_enc_cell_code.h"
#include "dcc_enc_error.h"

namespace {

struct buffer_cell {
  bool has_entry = false;
  uint8_t val[4] = {0, 0, 0, 0};  // latest entry, in index space
  dcc_enc_last_cell last;
};

}  // namespace

bool dcc_enc_plan_cells(const dcc_enc_plan_input &in, dcc_enc_streams *streams,
                        dcc_enc_direction_stats *stats, pack_error *problem) {
  const dcc_enc_direction &dir = *in.direction;
  const int d = in.direction_index;
  const bool equal_stream = (in.compression_flag & DCC_FLAG_EQUAL_CELL) != 0;
  const bool encoding_streams = (in.compression_flag & DCC_FLAG_RAW_ENCODING) != 0;
  const int32_t nb_cells_w = dcc_buffer_pieces(in.box.width).count;
  const int32_t nb_cells_h = dcc_buffer_pieces(in.box.height).count;
  stats->nb_cells_w = nb_cells_w;
  stats->nb_cells_h = nb_cells_h;
  if (dir.frames.empty()) return true;

  std::vector<buffer_cell> buffer(static_cast<size_t>(nb_cells_w) * static_cast<size_t>(nb_cells_h));
  dcc_enc_canvas bmp(in.box.width, in.box.height);
  std::vector<uint8_t> palette_pixels, index_pixels;

  for (size_t f = 0; f < dir.frames.size(); ++f) {
    const dcc_enc_frame &frame = dir.frames[f];
    const dcc_box_rec &fbox = (*in.frame_boxes)[f];
    const int32_t dx = fbox.xmin - in.box.xmin, dy = fbox.ymin - in.box.ymin;
    const dcc_pieces cols = dcc_frame_pieces(dx, fbox.width), rows = dcc_frame_pieces(dy, fbox.height);
    int32_t y0 = dy;
    for (int32_t r = 0; r < rows.count; ++r) {
      const int32_t h = rows.size_of(r);
      int32_t x0 = dx;
      for (int32_t c = 0; c < cols.count; ++c) {
        const int32_t w = cols.size_of(c);
        // An empty frame on the right edge of the box stands one column past
        // the grid; the decoder then takes the first cell of the next row, as
        // this index does, and fails only past the last cell.
        const size_t m =
            static_cast<size_t>(dy / DCC_CELL_SIDE + r) * static_cast<size_t>(nb_cells_w) +
            static_cast<size_t>(dx / DCC_CELL_SIDE + c);
        if (m >= buffer.size()) {
          return dcc_enc_fail(problem, d, static_cast<int>(f), "the empty frame at column " +
                                         std::to_string(dx) + ", row " + std::to_string(dy) +
                                         " of the direction box lies past its buffer grid of " +
                                         std::to_string(nb_cells_w) + " x " + std::to_string(nb_cells_h) + " cells");
        }
        buffer_cell &b = buffer[m];
        ++stats->nb_cells;

        // The cell's pixels, in palette indexes and in the map's index space.
        palette_pixels.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
        index_pixels.resize(palette_pixels.size());
        bool all_zero = true;
        for (int32_t y = 0; y < h; ++y)
          for (int32_t x = 0; x < w; ++x) {
            size_t i = static_cast<size_t>(y) * w + x;
            uint8_t p = frame.pixels[static_cast<size_t>(y0 - dy + y) * frame.width + (x0 - dx + x)];
            palette_pixels[i] = p;
            index_pixels[i] = in.colour_index[p];
            all_zero = all_zero && p == 0;
          }

        bool no_entry = false;
        if (b.has_entry && equal_stream) {
          if (b.last.same_size(w, h)) {
            if (bmp.holds(b.last.x0, b.last.y0, w, h, palette_pixels.data())) {
              bmp.write(x0, y0, w, h, palette_pixels.data());
              ++stats->nb_unchanged_cells;
              if (x0 != b.last.x0 || y0 != b.last.y0) ++stats->nb_moved_cells;
              no_entry = true;
            }
          } else if (all_zero) {
            bmp.write(x0, y0, w, h, palette_pixels.data());
            ++stats->nb_cleared_cells;
            no_entry = true;
          }
          streams->equal_cell.put(no_entry ? 1u : 0u, 1);
        }

        if (!no_entry) {
          dcc_enc_cell_input cell;
          cell.prev = b.has_entry ? b.val : nullptr;
          cell.pixels = index_pixels.data();
          cell.w = w;
          cell.h = h;
          cell.encoding_streams = encoding_streams;
          dcc_enc_cell_code code;
          int nb_colours = 0;
          if (!dcc_enc_choose_cell_code(cell, &code, &nb_colours)) {
            return dcc_enc_fail(problem, d, static_cast<int>(f), "the cell at (" +
                                           std::to_string(x0 - dx) + ", " + std::to_string(y0 - dy) +
                                           ") of the frame holds " + std::to_string(nb_colours) +
                                           " colours, a cell can hold at most " + std::to_string(DCC_CELL_COLOURS));
          }
          if (b.has_entry) {
            streams->pixel_mask.put(code.mask, DCC_PIXEL_MASK_BITS);
            if (code.mask != 15) ++stats->nb_partial_masks;
          }
          dcc_enc_write_cell_values(code, encoding_streams, &streams->encoding_type,
                                    &streams->raw_pixel, &streams->increments);
          dcc_enc_write_pixel_codes(code, cell, &streams->pixel_codes);
          std::copy(code.val, code.val + 4, b.val);
          b.has_entry = true;
          bmp.write(x0, y0, w, h, palette_pixels.data());

          ++stats->nb_pixel_entries;
          if (code.code_bits == 0) ++stats->nb_fill_entries;
          if (code.code_bits == 1) ++stats->nb_one_bit_entries;
          if (code.code_bits == 2) ++stats->nb_two_bit_entries;
          if (code.nb_pix > 0) ++(code.raw ? stats->nb_raw_entries : stats->nb_increment_entries);
          if (code.nb_stored < code.nb_pix) ++stats->nb_ended_lists;
        }
        b.last = {w, h, x0, y0};
        x0 += w;
      }
      y0 += h;
    }
  }
  return true;
}
