// The sprite kovrast writes of a DCC file's frames (see aseprite_sprite.h).
#include <algorithm>
#include <limits>

#include "aseprite_document.h"
#include "aseprite_facts.h"
#include "aseprite_sprite.h"

namespace {

constexpr int64_t max_side = std::numeric_limits<uint16_t>::max();
constexpr int64_t min_position = std::numeric_limits<int16_t>::min(), max_position = std::numeric_limits<int16_t>::max();

std::string box_text(const dcc_box_rec &b) {
  return "(" + std::to_string(b.xmin) + ", " + std::to_string(b.ymin) + ") - (" + std::to_string(b.xmax) + ", " +
         std::to_string(b.ymax) + ")";
}

bool has_pixels(const dcc_box_rec &b) { return b.width > 0 && b.height > 0; }

// "d00", "d01", ...: the tag of direction d.
std::string tag_name(size_t d) {
  // Pads to two digits and lets longer numbers grow: 7 gives "d07", 12 gives "d12", 100 gives
  // "d100".
  const std::string n = std::to_string(d);
  return "d" + std::string(n.size() < 2 ? 2 - n.size() : 0, '0') + n;
}

}  // namespace

// Builds the whole document in memory and hands it to ase_write_document at the end, so a refusal
// before that leaves *out untouched. The canvas must be settled first, because the origin slice
// and the cel positions are measured from its corner.
bool ase_write_sprite(const ase_source &source, const ase_write_options &options, std::vector<uint8_t> *out,
                      std::string *error) {
  // The canvas: the file's box, the union of the direction boxes that hold pixels.
  dcc_box_rec canvas = dcc_box_union_start();
  size_t frames = 0;
  for (const ase_source_direction &d : source.directions) {
    if (has_pixels(d.box)) dcc_box_union_add(&canvas, d.box);
    frames += d.frames.size();
  }
  // With no box added, the union still has its right edge left of its left edge; a one-pixel
  // canvas stands in, so that frames without pixels can still carry their facts.
  if (canvas.xmax < canvas.xmin) canvas = {0, 0, 0, 0, 1, 1};
  const dcc_wide_box wide = dcc_box_unwrapped(canvas);
  if (wide.width > max_side || wide.height > max_side) {
    *error = "the file's box " + box_text(canvas) + " is " + std::to_string(wide.width) + " x " +
             std::to_string(wide.height) + " pixels; an .aseprite canvas side holds at most 65535";
    return false;
  }
  // Besides the format's limit, this keeps the 16-bit casts of the tag bounds below exact: the
  // last frame index is at most 65534.
  if (frames == 0 || frames > static_cast<size_t>(max_side)) {
    *error = std::to_string(frames) + " frames; an .aseprite file holds 1 to 65535";
    return false;
  }
  // Comes after the side check and before the first use of canvas.width and canvas.height, which
  // the document size and the clamping of empty frames rely on.
  dcc_box_union_finish(&canvas);

  ase_document doc;
  doc.width = static_cast<uint16_t>(canvas.width);
  doc.height = static_cast<uint16_t>(canvas.height);
  doc.speed = options.delay_ms;
  doc.has_palette = true;
  for (const rgb8 &c : source.palette) doc.palette.push_back({c.r, c.g, c.b, 255});
  doc.has_text = true;
  doc.text = ase_file_facts_text(source.facts);
  ase_layer layer;
  layer.name = "frames";
  doc.layers.push_back(layer);
  ase_slice origin;
  origin.name = "origin";
  origin.flags = ASE_SLICE_PIVOT;
  ase_slice_key key;
  // The reader subtracts this point, plus the pivot, to get sprite coordinates back. With xmin -40
  // and a pivot of 0, the key is at 40, and a cel at canvas x 15 reads back as 15 - 40 = -25.
  key.x = static_cast<int32_t>(-int64_t{canvas.xmin});  // fits: the canvas is at most 65535 wide
  key.y = static_cast<int32_t>(-int64_t{canvas.ymin});
  origin.keys.push_back(key);
  doc.slices.push_back(origin);

  for (size_t d = 0; d < source.directions.size(); ++d) {
    const ase_source_direction &dir = source.directions[d];
    ase_tag tag;
    tag.from = static_cast<uint16_t>(doc.frames.size());
    // Both bounds are inclusive and taken before this direction's frames are appended: two
    // directions of 8 frames give 0 to 7 and 8 to 15.
    tag.to = static_cast<uint16_t>(doc.frames.size() + dir.frames.size() - 1);
    tag.name = tag_name(d);
    tag.has_text = true;
    tag.text = ase_direction_facts_text(dir.facts);
    // A direction without frames would end before it starts, a range that the reader refuses, so
    // it gets no tag. Later tags keep their direction's number in their names.
    if (!dir.frames.empty()) doc.tags.push_back(std::move(tag));
    const bool images = has_pixels(dir.box);
    if (images && dir.images.size() != dir.frames.size()) {
      *error = "direction " + std::to_string(d) + ": " + std::to_string(dir.images.size()) + " images for " +
               std::to_string(dir.frames.size()) + " frames";
      return false;
    }
    for (size_t f = 0; f < dir.frames.size(); ++f) {
      const ase_source_frame &sf = dir.frames[f];
      const dcc_box_rec box = dcc_frame_box(sf.facts);
      ase_cel cel;
      cel.has_text = true;
      cel.text = ase_frame_facts_text(sf.facts, sf.optional_bytes);
      int64_t x, y;
      if (images && has_pixels(box)) {
        // The frame box lies inside its direction box, and so inside the canvas.
        x = int64_t{box.xmin} - canvas.xmin, y = int64_t{box.ymin} - canvas.ymin;
        const int64_t dx = int64_t{box.xmin} - dir.box.xmin, dy = int64_t{box.ymin} - dir.box.ymin;
        // Must precede the copy, whose source pointer and row length are trusted to stay inside
        // the direction's image.
        if (dx < 0 || dy < 0 || dx + box.width > dir.box.width || dy + box.height > dir.box.height) {
          *error = "direction " + std::to_string(d) + ", frame " + std::to_string(f) + ": the frame box " +
                   box_text(box) + " is not inside the direction box " + box_text(dir.box);
          return false;
        }
        if (dir.images[f].size() != static_cast<size_t>(dir.box.width) * static_cast<size_t>(dir.box.height)) {
          *error = "direction " + std::to_string(d) + ", frame " + std::to_string(f) + ": an image of " +
                   std::to_string(dir.images[f].size()) + " pixels for a direction box of " +
                   std::to_string(dir.box.width) + " x " + std::to_string(dir.box.height);
          return false;
        }
        cel.width = static_cast<uint16_t>(box.width);
        cel.height = static_cast<uint16_t>(box.height);
        cel.pixels.resize(static_cast<size_t>(box.width) * static_cast<size_t>(box.height));
        // The image covers the direction box, so the copy starts at the frame box's corner within
        // it and steps by the direction's width. For a box 10 wide with dx 3 and dy 2, it starts
        // at pixel 2 * 10 + 3 = 23, and the next row at 33.
        const uint8_t *from = dir.images[f].data() + static_cast<size_t>(dy) * dir.box.width + dx;
        for (int32_t row = 0; row < box.height; ++row)
          std::copy(from + static_cast<size_t>(row) * dir.box.width,
                    from + static_cast<size_t>(row) * dir.box.width + box.width,
                    cel.pixels.begin() + static_cast<size_t>(row) * box.width);
      } else {
        // No pixels: one transparent pixel at the box's corner (kept on the
        // canvas) carries the facts.
        x = std::min<int64_t>(std::max<int64_t>(int64_t{box.xmin} - canvas.xmin, 0), canvas.width - 1);
        // On a canvas 100 pixels high, a box 250 below the top lands on row 99, and one above the
        // top on row 0.
        y = std::min<int64_t>(std::max<int64_t>(int64_t{box.ymin} - canvas.ymin, 0), canvas.height - 1);
        cel.width = cel.height = 1;
        cel.pixels.assign(1, 0);
      }
      // Being on the canvas is not enough: its sides reach 65535 but a cel position is signed, so
      // a cel at x 40000 is refused here rather than wrapped by the casts below.
      if (x < min_position || x > max_position || y < min_position || y > max_position) {
        *error = "direction " + std::to_string(d) + ", frame " + std::to_string(f) + ": the frame box " +
                 box_text(box) + " lies at (" + std::to_string(x) + ", " + std::to_string(y) +
                 ") on the canvas of the file's box " + box_text(canvas) +
                 "; an .aseprite cel position is -32768 to 32767";
        return false;
      }
      cel.x = static_cast<int16_t>(x);
      cel.y = static_cast<int16_t>(y);
      ase_frame frame;
      frame.duration = options.delay_ms;
      frame.cels.push_back(std::move(cel));
      doc.frames.push_back(std::move(frame));
    }
  }
  return ase_write_document(doc, options.zlib_level, out, error);
}
