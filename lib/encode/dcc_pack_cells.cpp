// A cell of more than four colours can only be drawn by carrying it over:
// the decoder copies the pixels at the place and size of the frame cell last
// drawn in the same buffer cell, from the direction bitmap as it stands when
// the cell is reached. Whether that gives the cell's pixels depends on every
// cell drawn before it, so the cells are followed over a model of that bitmap
// (written with each cell's final pixels, as the decoder draws them) in the
// decoder's order. The writer then carries every cell that carrying
// reproduces, these among them, from the very same model.
//
// Without the equal_cell stream the decoder carries nothing, and no model is
// needed: every cell of more than four colours is reduced. With it, the model
// is followed only for a direction that has such a cell at all.
#include "dcc_pack_cells.h"

#include <chrono>
#include <string>
#include <unordered_map>

#include "dcc_enc_canvas.h"

namespace {

// The reductions of one direction, each distinct cell reduced once, so that
// equal cells come out equal at the cost of one.
class reductions {
 public:
  reductions(const colour_reducer &reducer, pack_summary *summary) : reducer_(reducer), summary_(summary) {}

  void reduce(const uint8_t *cell, int32_t w, int32_t h, uint8_t *out) {
    const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
    std::string key(reinterpret_cast<const char *>(cell), n);
    key.push_back(static_cast<char>(w));
    auto found = cache_.find(key);
    if (found == cache_.end()) {
      done d;
      d.pixels.resize(n);
      const auto start = std::chrono::steady_clock::now();
      d.error = reducer_.reduce(cell, static_cast<int>(n), reinterpret_cast<uint8_t *>(&d.pixels[0]));
      summary_->reduction_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      found = cache_.emplace(std::move(key), std::move(d)).first;
    }
    std::copy(found->second.pixels.begin(), found->second.pixels.end(), out);
    const reduction_error &e = found->second.error;
    ++summary_->cells_reduced;
    summary_->reduced_pixels += e.opaque_pixels;
    summary_->squared_error += e.squared;
    summary_->largest_error = std::max(summary_->largest_error, e.largest);
  }

 private:
  struct done {
    std::string pixels;
    reduction_error error;
  };
  const colour_reducer &reducer_;
  pack_summary *summary_;
  std::unordered_map<std::string, done> cache_;
};

// One frame cell as the decoder walks it: its place in the direction box, its
// size, and its buffer cell.
struct cell_place {
  int32_t x0, y0, w, h;
  size_t buffer_index;
};

// Calls visit(place) for every cell of frame f, in the decoder's order;
// stops at the first visit that returns false.
template <typename Visit>
bool each_cell(const dcc_box_rec &box, const dcc_box_rec &frame_box, int32_t nb_cells_w, Visit visit) {
  const int32_t dx = frame_box.xmin - box.xmin, dy = frame_box.ymin - box.ymin;
  const dcc_pieces cols = dcc_frame_pieces(dx, frame_box.width), rows = dcc_frame_pieces(dy, frame_box.height);
  int32_t y0 = dy;
  for (int32_t r = 0; r < rows.count; ++r) {
    int32_t x0 = dx;
    for (int32_t c = 0; c < cols.count; ++c) {
      const size_t m = static_cast<size_t>(dy / DCC_CELL_SIDE + r) * static_cast<size_t>(nb_cells_w) +
                       static_cast<size_t>(dx / DCC_CELL_SIDE + c);
      if (!visit(cell_place{x0, y0, cols.size_of(c), rows.size_of(r), m})) return false;
      x0 += cols.size_of(c);
    }
    y0 += rows.size_of(r);
  }
  return true;
}

void copy_cell(const dcc_enc_frame &frame, int32_t cx, int32_t cy, int32_t w, int32_t h, uint8_t *cell) {
  for (int32_t y = 0; y < h; ++y)
    std::copy_n(&frame.pixels[static_cast<size_t>(cy + y) * frame.width + cx], w, &cell[y * w]);
}

void put_cell(dcc_enc_frame *frame, int32_t cx, int32_t cy, int32_t w, int32_t h, const uint8_t *cell) {
  for (int32_t y = 0; y < h; ++y)
    std::copy_n(&cell[y * w], w, &frame->pixels[static_cast<size_t>(cy + y) * frame->width + cx]);
}

bool refuse(const pack_cells_input &in, int f, const cell_place &p, int colours, pack_error *error) {
  error->direction = in.direction;
  error->frame = f;
  error->fault = pack_fault::colours;
  error->text = "the cell at (" + std::to_string(p.x0) + ", " + std::to_string(p.y0) + "), " + std::to_string(p.w) +
                " x " + std::to_string(p.h) + " pixels, holds " + std::to_string(colours) + " colours; a cell holds at most " +
                std::to_string(DCC_CELL_COLOURS);
  return false;
}

}  // namespace

bool pack_resolve_cells(const pack_cells_input &in, pack_summary *summary, pack_error *error) {
  std::vector<dcc_enc_frame> &frames = *in.frames;
  const std::vector<dcc_box_rec> &boxes = *in.frame_boxes;
  const int32_t nb_cells_w = dcc_buffer_pieces(in.box.width).count;
  const int32_t nb_cells_h = dcc_buffer_pieces(in.box.height).count;
  reductions reduced(*in.reducer, summary);
  uint8_t cell[REDUCTION_MAX_PIXELS], out[REDUCTION_MAX_PIXELS];

  // Every cell on its own: the cells counted, and those of more than four
  // colours reduced where nothing can carry them, else noted.
  bool too_many = false;
  for (size_t f = 0; f < frames.size(); ++f) {
    dcc_enc_frame &frame = frames[f];
    const int32_t dx = boxes[f].xmin - in.box.xmin, dy = boxes[f].ymin - in.box.ymin;
    summary->cells += int64_t{dcc_frame_pieces(dx, boxes[f].width).count} * dcc_frame_pieces(dy, boxes[f].height).count;
    if (frame.pixels.empty() || (in.carry && too_many)) continue;
    const bool ok = each_cell(in.box, boxes[f], nb_cells_w, [&](const cell_place &p) {
      const int32_t cx = p.x0 - dx, cy = p.y0 - dy;
      copy_cell(frame, cx, cy, p.w, p.h, cell);
      const int colours = colour_reducer::count_colours(cell, p.w * p.h);
      if (colours <= DCC_CELL_COLOURS) return true;
      if (in.carry) {
        too_many = true;
        return false;
      }
      if (in.exact) return refuse(in, static_cast<int>(f), p, colours, error);
      reduced.reduce(cell, p.w, p.h, out);
      put_cell(&frame, cx, cy, p.w, p.h, out);
      return true;
    });
    if (!ok && !too_many) return false;
  }
  if (!too_many) return true;

  // The decoder followed from the first frame on; beside it, the bitmap that
  // the frames as given would draw, reductions aside, to tell a cell that no
  // longer matches what it carries over from (an edit changed one of the two)
  // from one that only a reduction made differ.
  dcc_enc_canvas bitmap(in.box.width, in.box.height), given(in.box.width, in.box.height);
  std::vector<dcc_enc_last_cell> last(static_cast<size_t>(nb_cells_w) * static_cast<size_t>(nb_cells_h));
  for (size_t f = 0; f < frames.size(); ++f) {
    dcc_enc_frame &frame = frames[f];
    const int32_t dx = boxes[f].xmin - in.box.xmin, dy = boxes[f].ymin - in.box.ymin;
    const bool ok = each_cell(in.box, boxes[f], nb_cells_w, [&](const cell_place &p) {
      if (p.buffer_index >= last.size()) return true;  // an empty frame past the grid: the writer refuses it
      dcc_enc_last_cell &b = last[p.buffer_index];
      if (p.w > 0 && p.h > 0) {
        const int32_t cx = p.x0 - dx, cy = p.y0 - dy;
        copy_cell(frame, cx, cy, p.w, p.h, cell);
        const bool carried = b.same_size(p.w, p.h) && bitmap.holds(b.x0, b.y0, p.w, p.h, cell);
        const int colours = carried ? 0 : colour_reducer::count_colours(cell, p.w * p.h);
        if (colours > DCC_CELL_COLOURS) {
          if (in.exact) return refuse(in, static_cast<int>(f), p, colours, error);
          reduced.reduce(cell, p.w, p.h, out);
          if (b.same_size(p.w, p.h) && !given.holds(b.x0, b.y0, p.w, p.h, cell)) {
            int64_t changed = 0;
            for (int32_t i = 0; i < p.w * p.h; ++i) changed += cell[i] != out[i];
            std::vector<pack_carried_change> &changes = summary->carried_changes;
            if (changes.empty() || changes.back().frame != static_cast<int>(f))
              changes.push_back({in.direction, static_cast<int>(f), 0});
            changes.back().pixels += changed;
          }
          given.write(p.x0, p.y0, p.w, p.h, cell);
          std::copy_n(out, p.w * p.h, cell);
          put_cell(&frame, cx, cy, p.w, p.h, cell);
        } else {
          given.write(p.x0, p.y0, p.w, p.h, cell);
        }
        bitmap.write(p.x0, p.y0, p.w, p.h, cell);
      }
      b = {p.w, p.h, p.x0, p.y0};
      return true;
    });
    if (!ok) return false;
  }
  return true;
}
