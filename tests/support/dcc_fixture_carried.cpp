// The generator lays out the frame boxes of a direction first (the cell grid
// is anchored at their union), then walks the frames and their cells in the
// decoder's order over its own copy of the direction bitmap: each cell is
// carried over (same size as the cell last drawn in its buffer cell), left as
// the bitmap shows it there, cleared, or painted with one to four colours,
// and written back to the bitmap. The geometry is the test reader's.
#include "dcc_fixture_carried.h"

#include <algorithm>
#include <vector>

#include "dcc_fixture_animation.h"
#include "dcc_fixture_reader.h"

namespace {

struct layout {
  int32_t x, y, w, h;  // xmin, ymin, size
};

std::vector<layout> random_boxes(dcc_fixture_rng &rng, int frames, int max_side) {
  std::vector<layout> boxes;
  layout b{rng.range(-20, 20), rng.range(-20, 20), rng.range(1, max_side), rng.range(1, max_side)};
  auto side = [&](int32_t v) { return std::max(1, std::min(max_side, v)); };
  for (int f = 0; f < frames; ++f) {
    if (f > 0) {
      switch (rng.below(9)) {
        case 0: break;  // the same box
        case 1:         // a grid step
          b.x += 4 * rng.range(-1, 1), b.y += 4 * rng.range(-1, 1);
          break;
        case 2:  // a pixel or two
          b.x += rng.range(-2, 2), b.y += rng.range(-2, 2);
          break;
        case 3:  // grows or shrinks
          b.w = side(b.w + rng.range(-5, 5)), b.h = side(b.h + rng.range(-5, 5));
          break;
        case 4:  // grows or shrinks on the left and top
        {
          const int32_t dw = rng.range(-3, 3), dh = rng.range(-3, 3);
          const int32_t w = side(b.w + dw), h = side(b.h + dh);
          b.x -= w - b.w, b.y -= h - b.h, b.w = w, b.h = h;
          break;
        }
        case 5:  // moves and changes size
          b.x += rng.range(-3, 3), b.y += rng.range(-3, 3);
          b.w = side(b.w + rng.range(-2, 2)), b.h = side(b.h + rng.range(-2, 2));
          break;
        default:  // back to an earlier box: boxes that alternate
          b = boxes[static_cast<size_t>(rng.below(f))];
      }
    }
    boxes.push_back(b);
  }
  // Now and then a frame without pixels (0 wide or high), where the first
  // frame starts: never past the direction's cell grid.
  for (size_t f = 1; f < boxes.size(); ++f)
    if (rng.chance(4)) {
      layout &e = boxes[f];
      if (rng.chance(50))
        e.w = 0, e.x = boxes[0].x;
      else
        e.h = 0, e.y = boxes[0].y;
    }
  return boxes;
}

uint32_t random_field(dcc_fixture_rng &rng) {
  switch (rng.below(3)) {
    case 0: return 0;
    case 1: return static_cast<uint32_t>(rng.below(300));
    default: return rng.next();
  }
}

struct last_cell {
  int32_t w = -1, h = -1, x0 = 0, y0 = 0;
};

int count_colours(const std::vector<uint8_t> &cell) {
  bool seen[256] = {};
  int n = 0;
  for (uint8_t p : cell)
    if (!seen[p]) seen[p] = true, ++n;
  return n;
}

dcc_enc_direction random_direction(dcc_fixture_rng &rng, int frames, const dcc_fixture_carried_options &o) {
  dcc_enc_direction dir;
  dir.compression_flag = rng.chance(80) ? 2 + rng.below(2) : rng.below(2);
  dir.outsize_coded = random_field(rng);
  const bool carry = (dir.compression_flag & 2) != 0;
  std::vector<layout> boxes = random_boxes(rng, frames, o.max_side);
  int32_t left = INT32_MAX, top = INT32_MAX;
  for (const layout &b : boxes) left = std::min(left, b.x), top = std::min(top, b.y);
  // Many frames end one pixel past a grid line, so that their last cell is
  // five pixels and reaches into the next buffer cell (growing a box on the
  // right or at the bottom leaves the grid where it is).
  for (layout &b : boxes) {
    if (b.w > 0 && b.h > 0 && rng.chance(70)) b.w += ((1 - (b.x - left + b.w)) % 4 + 4) % 4;
    if (b.w > 0 && b.h > 0 && rng.chance(70)) b.h += ((1 - (b.y - top + b.h)) % 4 + 4) % 4;
  }

  std::vector<uint8_t> set;  // the direction's colours, 0 among them
  set.push_back(0);
  for (int i = rng.range(6, 60); i > 0; --i) set.push_back(static_cast<uint8_t>(rng.range(1, 255)));

  int32_t xmin = INT32_MAX, ymin = INT32_MAX, xmax = INT32_MIN, ymax = INT32_MIN;
  for (const layout &b : boxes) {
    xmin = std::min(xmin, b.x), ymin = std::min(ymin, b.y);
    xmax = std::max(xmax, b.x + b.w - 1), ymax = std::max(ymax, b.y + b.h - 1);
  }
  const int32_t W = xmax - xmin + 1, H = ymax - ymin + 1;
  const int32_t cells_w = (W - 1) / 4 + 1, cells_h = (H - 1) / 4 + 1;
  std::vector<uint8_t> bitmap(static_cast<size_t>(W) * static_cast<size_t>(H), 0);
  std::vector<last_cell> last(static_cast<size_t>(cells_w) * static_cast<size_t>(cells_h));
  std::vector<uint8_t> cell;

  for (int f = 0; f < frames; ++f) {
    const layout &b = boxes[static_cast<size_t>(f)];
    dcc_enc_frame frame;
    frame.width = b.w, frame.height = b.h, frame.xoffset = b.x;
    frame.bottom_up = rng.below(2);
    frame.yoffset = frame.bottom_up ? b.y : b.y + b.h - 1;
    frame.variable0 = random_field(rng);
    frame.coded_bytes = random_field(rng);
    std::vector<uint8_t> bytes;
    for (int i = rng.chance(20) ? rng.range(1, 3) : 0; i > 0; --i) bytes.push_back(static_cast<uint8_t>(rng.next()));
    frame.set_optional(std::move(bytes));
    frame.pixels.assign(static_cast<size_t>(b.w) * static_cast<size_t>(b.h), 0);

    const int32_t dx = b.x - xmin, dy = b.y - ymin;
    const std::vector<int32_t> cols = dcc_fixture_cut(dx, b.w), rows = dcc_fixture_cut(dy, b.h);
    int32_t y0 = dy;
    for (size_t r = 0; r < rows.size(); ++r) {
      const int32_t h = rows[r];
      int32_t x0 = dx;
      for (size_t c = 0; c < cols.size(); ++c) {
        const int32_t w = cols[c];
        last_cell &l = last[static_cast<size_t>(dy / 4 + static_cast<int32_t>(r)) * cells_w + dx / 4 +
                            static_cast<int32_t>(c)];
        cell.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
        auto from_bitmap = [&](int32_t sx, int32_t sy) {
          for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
              cell[static_cast<size_t>(y) * w + x] = bitmap[static_cast<size_t>(sy + y) * W + sx + x];
        };
        const int how = rng.below(100);
        if (carry && w == l.w && h == l.h && how < o.carry_percent) {
          from_bitmap(l.x0, l.y0);  // carried over
        } else if (how < o.carry_percent + 15) {
          from_bitmap(x0, y0);  // as it stands, where that is at most four colours
          if (count_colours(cell) > 4) std::fill(cell.begin(), cell.end(), set[static_cast<size_t>(rng.below(static_cast<int>(set.size())))]);
        } else if (how < o.carry_percent + 20) {
          // cleared: all 0
        } else {
          uint8_t colours[4];
          const int k = rng.chance(20) ? rng.range(1, 2) : rng.range(3, 4);
          for (int i = 0; i < k; ++i) colours[i] = set[static_cast<size_t>(rng.below(static_cast<int>(set.size())))];
          for (uint8_t &p : cell) p = colours[rng.below(k)];
        }
        for (int32_t y = 0; y < h; ++y)
          for (int32_t x = 0; x < w; ++x) {
            const uint8_t p = cell[static_cast<size_t>(y) * w + x];
            bitmap[static_cast<size_t>(y0 + y) * W + x0 + x] = p;
            frame.pixels[static_cast<size_t>(y0 - dy + y) * b.w + (x0 - dx + x)] = p;
          }
        l = {w, h, x0, y0};
        x0 += w;
      }
      y0 += h;
    }
    dir.frames.push_back(std::move(frame));
  }
  return dir;
}

}  // namespace

dcc_enc_file dcc_fixture_carried_animation(uint32_t seed, const dcc_fixture_carried_options &options) {
  dcc_fixture_rng rng(seed);
  dcc_enc_file file;
  file.facts.file_signature = rng.chance(80) ? 0x74 : static_cast<uint8_t>(rng.next());
  file.facts.version = rng.chance(80) ? 6 : static_cast<uint8_t>(rng.next());
  file.facts.tag = static_cast<int32_t>(random_field(rng));
  file.facts.final_dc6_size = static_cast<int32_t>(random_field(rng));
  const int directions = rng.range(1, options.max_directions);
  const int frames = rng.range(2, options.max_frames);
  for (int d = 0; d < directions; ++d) file.directions.push_back(random_direction(rng, frames, options));
  return file;
}
