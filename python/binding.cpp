// kovrast._kovrast: the compiled half of the Python module. It opens files
// through the decoding library's front door (kovrast.h), packs frames into a
// DCC file the way kovrast-pack does (dcc_pack.h, with the header facts that
// the front door gives), reads palette files and frame images and makes
// kovrast-batch's sprite sheets.
// kovrast/__init__.py builds the module's interface on it.
//
// Every failure that kovrast itself reports raises kovrast.Error (a
// ValueError) with kovrast's message; a direction or frame out of range raises
// IndexError; arguments of the wrong shape or type raise ValueError or
// TypeError. The interpreter's lock is released while a file is decoded and
// while frames are packed and written, and around every call into the
// library: each waits for the library's mutex, which a decode in another
// thread may hold for long, and the interpreter runs on meanwhile.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "aseprite_pack_input.h"
#include "aseprite_source.h"
#include "atomic_file.h"
#include "dcc_geometry.h"
#include "dcc_output_names.h"
#include "dcc_pack.h"
#include "dcc_size_limits.h"
#include "frame_picture.h"
#include "kovrast.h"
#include "palette_file.h"
#include "sprite_sheet.h"

namespace py = pybind11;

namespace {

// kovrast's own message for a failure, without its last line end; raised as
// kovrast.Error.
struct kovrast_failure : std::exception {
  std::string text;
  explicit kovrast_failure(std::string t) : text(std::move(t)) {
    while (!text.empty() && text.back() == '\n') text.pop_back();
  }
  const char *what() const noexcept override { return text.c_str(); }
};

// Pixels of all the frame images that one call allocates are at most
// DCC_MEMORY_CAP: what the decoder keeps of a file at most, and what
// kovrast-pack reads.
bool checked_pixels(int64_t a, int64_t b, int64_t *out) { return dcc_size_product(a, b, DCC_MEMORY_CAP, out); }

py::tuple box_tuple(const kovrast_box &b) { return py::make_tuple(b.x, b.y, b.width, b.height); }

// The size of a frame image at a direction box's size: a box without pixels
// gives no image.
struct image_size {
  int32_t width = 0, height = 0;
  bool empty() const { return width <= 0 || height <= 0; }
};

image_size size_of(int32_t width, int32_t height) {
  image_size s;
  if (width <= 0 || height <= 0) return s;
  int64_t pixels;
  if (!checked_pixels(width, height, &pixels))
    throw kovrast_failure("a frame image of " + std::to_string(width) + " x " + std::to_string(height) +
                          " pixels is more than the " + std::to_string(DCC_MEMORY_CAP) + " pixels allowed");
  s.width = width, s.height = height;
  return s;
}

// A palette of 256 8-bit RGB colours from a (256, 3) uint8 array.
palette8 to_palette(const py::array_t<uint8_t, py::array::c_style> &array) {
  if (array.ndim() != 2 || array.shape(0) != 256 || array.shape(1) != 3)
    throw py::value_error("a palette is a (256, 3) array of 8-bit RGB colours");
  palette8 palette;
  const uint8_t *p = array.data();
  for (size_t i = 0; i < palette.size(); ++i) palette[i] = {p[3 * i], p[3 * i + 1], p[3 * i + 2]};
  return palette;
}

py::array_t<uint8_t> from_palette(const palette8 &palette) {
  py::array_t<uint8_t> array({256, 3});
  uint8_t *p = array.mutable_data();
  for (size_t i = 0; i < palette.size(); ++i)
    p[3 * i] = palette[i].r, p[3 * i + 1] = palette[i].g, p[3 * i + 2] = palette[i].b;
  return array;
}

// call() with the interpreter's lock released: for a call into the library,
// which waits for the library's mutex.
template <typename Call>
auto unlocked(Call &&call) {
  py::gil_scoped_release released;
  return call();
}

// kovrast_close, with the interpreter's lock released when it is held (as
// where the interpreter drops the last reference to a file).
void close_file(kovrast_file *file) {
  if (PyGILState_Check()) {
    py::gil_scoped_release released;
    kovrast_close(file);
  } else {
    kovrast_close(file);
  }
}

// One decoded file. A file that failed to decode is never made one: opening
// raises instead. Its counts never change, and are read once.
class decoded_file {
 public:
  explicit decoded_file(kovrast_file *file) : file_(file, close_file) {
    unlocked([&] {
      directions_ = kovrast_directions(file);
      frames_ = kovrast_frames_per_direction(file);
      return 0;
    });
  }

  const kovrast_file *get() const { return file_.get(); }
  int directions() const { return directions_; }
  int frames() const { return frames_; }

  void check(int d) const {
    if (d < 0 || d >= directions())
      throw py::index_error("direction " + std::to_string(d) + " out of range: the file has " +
                            std::to_string(directions()));
  }
  void check(int d, int f) const {
    check(d);
    if (f < 0 || f >= frames())
      throw py::index_error("frame " + std::to_string(f) + " out of range: a direction has " +
                            std::to_string(frames()));
  }

  image_size direction_size(int d) const {
    const kovrast_box b = unlocked([&] { return kovrast_direction_box(file_.get(), d); });
    return size_of(b.width, b.height);
  }

  // One frame into dst (size.width bytes a row), as kovrast_frame_pixels gives it.
  void copy_pixels(int d, int f, image_size size, uint8_t *dst) const {
    if (size.empty()) return;
    const int copied =
        unlocked([&] { return kovrast_frame_pixels(file_.get(), d, f, dst, static_cast<size_t>(size.width)); });
    if (copied != 0)
      throw kovrast_failure("direction " + std::to_string(d) + ", frame " + std::to_string(f) + " was not decoded");
  }

  // Every frame of direction d at the direction box's size, as (height,
  // width) arrays: a list of them, or one (frames, height, width) array whose
  // rows they are. A frame of at least own_array_bytes is an array of its own,
  // as one allocation costs little against its copy, and the allocator
  // places it in room that decoding freed; smaller ones are rows of one
  // array, as an array a frame would cost more than its copy.
  static constexpr size_t own_array_bytes = 4096;
  py::object direction_pixels(int d) const {
    check(d);
    const image_size size = direction_size(d);
    const py::ssize_t height = std::max(size.height, 0), width = std::max(size.width, 0);
    int64_t pixels = 0;
    if (!checked_pixels(int64_t{width} * height, frames(), &pixels))
      throw kovrast_failure("the frame images of direction " + std::to_string(d) + " would hold more than the " +
                            std::to_string(DCC_MEMORY_CAP) + " pixels allowed");
    const size_t frame_bytes = static_cast<size_t>(width) * static_cast<size_t>(height);
    std::vector<uint8_t *> data(static_cast<size_t>(frames()));
    py::object images;
    if (frame_bytes >= own_array_bytes) {
      py::list list(static_cast<size_t>(frames()));  // every item set below
      for (int f = 0; f < frames(); ++f) {
        py::array_t<uint8_t> image({height, width});
        data[static_cast<size_t>(f)] = image.mutable_data();
        PyList_SET_ITEM(list.ptr(), f, image.release().ptr());
      }
      images = std::move(list);
    } else {
      py::array_t<uint8_t> all({static_cast<py::ssize_t>(frames()), height, width});
      for (int f = 0; f < frames(); ++f)
        data[static_cast<size_t>(f)] = all.mutable_data() + frame_bytes * static_cast<size_t>(f);
      images = std::move(all);
    }
    if (size.empty()) return images;
    const int missing = unlocked([&] {
      for (int f = 0; f < frames(); ++f)
        if (kovrast_frame_pixels(file_.get(), d, f, data[static_cast<size_t>(f)], static_cast<size_t>(width)) != 0)
          return f;
      return -1;
    });
    if (missing >= 0)
      throw kovrast_failure("direction " + std::to_string(d) + ", frame " + std::to_string(missing) +
                            " was not decoded");
    return images;
  }

  std::string report() const {
    size_t size = 0;
    std::unique_ptr<char, void (*)(void *)> text(unlocked([&] { return kovrast_report_string(file_.get(), &size); }),
                                                 kovrast_free);
    if (!text) throw std::bad_alloc();
    return std::string(text.get(), size);
  }

  // What packing needs of the file besides its frame images: the header
  // facts and the optional bytes, as the front door gives them. Read once,
  // on the first save.
  std::shared_ptr<const pack_file_input> facts() {
    if (!facts_) facts_ = std::make_shared<const pack_file_input>(read_facts());
    return facts_;
  }

 private:
  pack_file_input read_facts() const {
    const kovrast_file *file = file_.get();
    pack_file_input in;
    if (kovrast_file_facts(file, &in.facts) != 0) throw kovrast_failure("the file header was not read");
    for (int d = 0; d < in.facts.directions; ++d) {
      dcc_direction_facts dir;
      if (kovrast_direction_facts(file, d, &dir) != 0)
        throw kovrast_failure("direction " + std::to_string(d) + " was not read");
      in.directions.emplace_back(dir);
      for (int f = 0; f < in.facts.frames_per_dir; ++f) {
        dcc_frame_facts frame;
        if (kovrast_frame_facts(file, d, f, &frame) != 0)
          throw kovrast_failure("direction " + std::to_string(d) + ", frame " + std::to_string(f) + " was not read");
        dcc_enc_frame &fr = in.directions.back().frames.emplace_back(frame);
        size_t size = 0;
        const uint8_t *bytes = kovrast_frame_optional_bytes(file, d, f, &size);
        if (bytes) fr.optional.assign(bytes, bytes + size);
      }
    }
    return in;
  }

  std::unique_ptr<kovrast_file, void (*)(kovrast_file *)> file_;
  int directions_ = 0, frames_ = 0;
  std::shared_ptr<const pack_file_input> facts_;
};

std::shared_ptr<decoded_file> opened(kovrast_file *file) {
  if (!file) throw std::bad_alloc();
  auto decoded = std::make_shared<decoded_file>(file);
  const char *failure = unlocked([&] { return kovrast_failed(file) ? kovrast_error(file) : nullptr; });
  if (failure) throw kovrast_failure(failure);
  return decoded;
}

std::shared_ptr<decoded_file> open_path(const py::bytes &path) {
  const std::string p = path;
  if (p.find('\0') != std::string::npos) throw py::value_error("a path holds no NUL character");
  kovrast_file *file;
  {
    py::gil_scoped_release unlocked;
    file = kovrast_open_path(p.c_str());
  }
  return opened(file);
}

// A contiguous view of any object that offers its bytes (bytes, bytearray,
// memoryview, numpy arrays), held for as long as the view lives.
class byte_view {
 public:
  explicit byte_view(const py::handle &object) {
    if (PyObject_GetBuffer(object.ptr(), &view_, PyBUF_SIMPLE) != 0) throw py::error_already_set();
  }
  ~byte_view() { PyBuffer_Release(&view_); }
  byte_view(const byte_view &) = delete;
  byte_view &operator=(const byte_view &) = delete;
  const void *data() const { return view_.buf; }
  size_t size() const { return static_cast<size_t>(view_.len); }

 private:
  Py_buffer view_;
};

std::shared_ptr<decoded_file> open_memory(const py::object &data) {
  const byte_view view(data);
  kovrast_file *file;
  {
    py::gil_scoped_release unlocked;
    file = kovrast_open_memory(view.data(), view.size());
  }
  return opened(file);
}

// An inclusive box in image coordinates; x1 = x0 - 1 when it has no width.
struct span {
  bool any = false;
  int32_t x0 = 0, y0 = 0, x1 = -1, y1 = -1;
};

// The frame cells of more than DCC_CELL_COLOURS colours, of frames `boxes`
// (images of `width` columns) when the frames at the left (top) edge of their
// union `all` reach back to column gx (row gy), the corner of the direction
// box and its grid; counting stops at `stop` (when not negative).
int64_t crowded_cells(const std::vector<py::array_t<uint8_t, py::array::c_style>> &images, int32_t width,
                      const std::vector<span> &boxes, const span &all, int32_t gx, int32_t gy, int64_t stop) {
  int64_t crowded = 0;
  for (size_t f = 0; f < boxes.size(); ++f) {
    if (!boxes[f].any) continue;
    const int32_t x0 = boxes[f].x0 == all.x0 ? gx : boxes[f].x0, y0 = boxes[f].y0 == all.y0 ? gy : boxes[f].y0;
    const dcc_pieces columns = dcc_frame_pieces(x0 - gx, boxes[f].x1 - x0 + 1);
    const dcc_pieces rows = dcc_frame_pieces(y0 - gy, boxes[f].y1 - y0 + 1);
    const uint8_t *image = images[f].data();
    for (int32_t y = y0, r = 0; r < rows.count; y += rows.size_of(r++))
      for (int32_t x = x0, c = 0; c < columns.count; x += columns.size_of(c++)) {
        uint64_t seen[4] = {0, 0, 0, 0};
        int colours = 0;
        for (int32_t cy = y; cy < y + rows.size_of(r) && colours <= DCC_CELL_COLOURS; ++cy)
          for (int32_t cx = x; cx < x + columns.size_of(c); ++cx) {
            const uint8_t v = image[static_cast<size_t>(cy) * static_cast<size_t>(width) + static_cast<size_t>(cx)];
            const uint64_t bit = uint64_t{1} << (v & 63);
            if (!(seen[v >> 6] & bit)) seen[v >> 6] |= bit, ++colours;
          }
        if (colours > DCC_CELL_COLOURS && ++crowded == stop) return crowded;
      }
  }
  return crowded;
}

// The header facts of new frames (the frames that from_frames makes), from
// their images and, where the caller gives one, a frame's box. The images of
// direction d have their top-left pixel at (xmin[d], ymin[d]) in sprite
// coordinates. A frame's box is the box given (image coordinates: x, y,
// width, height), grown to take in the frame's non-zero pixels; without one,
// the box of its non-zero pixels, reaching back to the cell grid chosen below
// where it lies on the edge of the union; a frame with neither has an empty
// box at the corner of the others' union, so that it does not widen the
// direction box. The direction box is the union of the frame boxes, as the
// decoder computes it; the file header's fields are `header`. *crops gets,
// for each direction, the part (x, y, width, height) of its images that its
// box covers: the images that packing takes.
pack_file_input new_facts(const py::list &directions, const std::vector<int32_t> &xmin,
                          const std::vector<int32_t> &ymin, const py::object &boxes, const dcc_file_facts &header,
                          py::list *crops) {
  if (xmin.size() != directions.size() || ymin.size() != directions.size())
    throw py::value_error("one xmin and one ymin a direction");
  const py::list given = boxes.is_none() ? py::list() : py::list(boxes);
  if (!boxes.is_none() && given.size() != directions.size())
    throw py::value_error("boxes for " + std::to_string(given.size()) + " directions, frames for " +
                          std::to_string(directions.size()));
  pack_file_input facts;
  facts.facts = header;
  facts.facts.directions = static_cast<uint8_t>(std::min<size_t>(directions.size(), 255));
  for (size_t d = 0; d < directions.size(); ++d) {
    const py::list frames = directions[d];
    if (d == 0) facts.facts.frames_per_dir = static_cast<int32_t>(std::min<size_t>(frames.size(), INT32_MAX));
    const py::list frame_boxes = boxes.is_none() || given[d].is_none() ? py::list() : py::list(given[d]);
    if (!boxes.is_none() && !given[d].is_none() && frame_boxes.size() != frames.size())
      throw py::value_error("direction " + std::to_string(d) + ": " + std::to_string(frame_boxes.size()) +
                            " boxes for " + std::to_string(frames.size()) + " frames");
    pack_direction_input dir;
    dir.compression_flag = 0;  // chosen by the writer: packed with `smallest`
    dir.outsize_coded = 0;
    int32_t width = 0, height = 0;
    std::vector<span> boxes_of;
    std::vector<py::array_t<uint8_t, py::array::c_style>> held;  // the images, for crowded_cells
    span all;
    auto take = [](span *into, const span &b) {
      if (!into->any) {
        *into = b;
        return;
      }
      into->x0 = std::min(into->x0, b.x0), into->y0 = std::min(into->y0, b.y0);
      into->x1 = std::max(into->x1, b.x1), into->y1 = std::max(into->y1, b.y1);
    };
    for (size_t f = 0; f < frames.size(); ++f) {
      const auto image = frames[f].cast<py::array_t<uint8_t, py::array::c_style>>();
      if (image.ndim() != 2) throw py::value_error("a frame is a (height, width) array");
      if (f == 0) {
        int64_t pixels;
        if (!checked_pixels(image.shape(1), image.shape(0), &pixels) || image.shape(1) > INT32_MAX ||
            image.shape(0) > INT32_MAX)
          throw kovrast_failure("direction " + std::to_string(d) + ": frames of " + std::to_string(image.shape(1)) +
                                " x " + std::to_string(image.shape(0)) + " pixels are more than the " +
                                std::to_string(DCC_MEMORY_CAP) + " pixels allowed");
        width = static_cast<int32_t>(image.shape(1)), height = static_cast<int32_t>(image.shape(0));
      }
      if (image.shape(0) != height || image.shape(1) != width)
        throw py::value_error("direction " + std::to_string(d) + ": frame " + std::to_string(f) + " is " +
                              std::to_string(image.shape(1)) + " x " + std::to_string(image.shape(0)) +
                              " pixels, frame 0 " + std::to_string(width) + " x " + std::to_string(height) +
                              "; the frames of a direction are of one size");
      span box;  // the given box, then its content
      if (frame_boxes.size() > f && !frame_boxes[f].is_none()) {
        const auto b = frame_boxes[f].cast<std::vector<int64_t>>();
        if (b.size() != 4 || b[2] < 0 || b[3] < 0 || b[0] < 0 || b[1] < 0 || b[0] + b[2] > width ||
            b[1] + b[3] > height)
          throw py::value_error("direction " + std::to_string(d) + ", frame " + std::to_string(f) +
                                ": a box is (x, y, width, height) inside the image of " + std::to_string(width) +
                                " x " + std::to_string(height) + " pixels");
        box.any = true;
        box.x0 = static_cast<int32_t>(b[0]), box.y0 = static_cast<int32_t>(b[1]);
        box.x1 = static_cast<int32_t>(b[0] + b[2] - 1), box.y1 = static_cast<int32_t>(b[1] + b[3] - 1);
      }
      dcc_box_rec opaque;
      if (dcc_opaque_box(image.data(), width, height, static_cast<size_t>(width), &opaque))
        take(&box, span{true, opaque.xmin, opaque.ymin, opaque.xmax, opaque.ymax});
      if (box.any) take(&all, box);
      boxes_of.push_back(box);
      held.push_back(image);
    }
    // Without boxes, where the cell grid lies is chosen: the frames at the
    // union's left (top) edge may reach back up to 3 columns (rows) within the
    // images, and every grid line moves with the union's corner. Of those 16
    // places the one that leaves the fewest frame cells of more colours than
    // a pixel-buffer entry holds (cells that can only be carried, or else are
    // reduced) is taken, the shortest reach on a tie: frames cut out of a
    // direction box whose frames had a margin at its edge get its grid back,
    // and frames that fit their own boxes keep them.
    if (frame_boxes.empty() && all.any) {
      int32_t best_x = all.x0, best_y = all.y0;
      int64_t fewest = -1;
      for (int32_t reach = 0; reach <= 6 && fewest != 0; ++reach)
        for (int32_t rx = std::max(0, reach - 3); rx <= std::min(3, reach) && fewest != 0; ++rx) {
          const int32_t gx = all.x0 - rx, gy = all.y0 - (reach - rx);
          if (gx < 0 || gy < 0) continue;
          const int64_t crowded = crowded_cells(held, width, boxes_of, all, gx, gy, fewest);
          if (fewest < 0 || crowded < fewest) fewest = crowded, best_x = gx, best_y = gy;
        }
      for (span &b : boxes_of) {
        if (b.any && b.x0 == all.x0) b.x0 = best_x;
        if (b.any && b.y0 == all.y0) b.y0 = best_y;
      }
      all.x0 = best_x, all.y0 = best_y;
    }
    // The direction box is the union of the frame boxes; the images are cut
    // to it. Every corner in sprite coordinates fits 32 bits.
    const int64_t x0 = int64_t{xmin[d]} + all.x0, y0 = int64_t{ymin[d]} + all.y0;
    const int64_t x1 = int64_t{xmin[d]} + all.x1, y1 = int64_t{ymin[d]} + all.y1;
    if (x0 - 1 < INT32_MIN || y0 - 1 < INT32_MIN || x1 > INT32_MAX || y1 > INT32_MAX)
      throw py::value_error("direction " + std::to_string(d) + ": its images reach past 32-bit coordinates");
    crops->append(py::make_tuple(all.x0, all.y0, all.x1 - all.x0 + 1, all.y1 - all.y0 + 1));
    for (const span &c : boxes_of) {
      // A frame without pixels has an empty box at the corner of the others'
      // union, so that it does not widen the direction box.
      const span &at = c.any ? c : all;
      dcc_enc_frame fr;
      fr.width = c.any ? static_cast<uint32_t>(c.x1 - c.x0 + 1) : 0;
      fr.height = c.any ? static_cast<uint32_t>(c.y1 - c.y0 + 1) : 0;
      fr.xoffset = xmin[d] + at.x0;
      fr.yoffset = ymin[d] + at.y0 + static_cast<int32_t>(fr.height) - 1;  // bottom_up 0: the bottom row
      fr.bottom_up = 0;
      dir.frames.push_back(std::move(fr));
    }
    facts.directions.push_back(std::move(dir));
  }
  return facts;
}

py::dict summary_dict(const pack_summary &s, size_t bytes) {
  py::dict d;
  d["bytes"] = bytes;
  d["frames"] = s.frames;
  d["images"] = s.images;
  d["cells"] = s.cells;
  d["cells_reduced"] = s.cells_reduced;
  d["reduced_pixels"] = s.reduced_pixels;
  d["squared_error"] = s.squared_error;
  d["largest_error"] = s.largest_error;
  d["boxes_grown"] = s.boxes_grown;
  py::list carried;
  for (const pack_carried_change &c : s.carried_changes) carried.append(py::make_tuple(c.direction, c.frame, c.pixels));
  d["carried_changes"] = carried;  // (direction, frame, pixels changed) of frames whose carried cells changed
  d["reduction_seconds"] = s.reduction_seconds;
  return d;
}

// A packing error in kovrast-pack's words, the frame's image named by its
// place; `output` is the file written, or "" for bytes; `refusal` says why a
// cell of more colours was refused rather than reduced.
std::string pack_message(const pack_error &e, const std::string &output, const char *refusal) {
  switch (e.fault) {
    case pack_fault::memory:
      throw std::bad_alloc();
    case pack_fault::loader:
    case pack_fault::output:
    case pack_fault::choice:
      return e.text;
    case pack_fault::colours:
      return "direction " + std::to_string(e.direction) + ", frame " + std::to_string(e.frame) + ": " + e.text + " (" +
             refusal + ")";
    case pack_fault::input:
    case pack_fault::writer:
      break;
  }
  return output.empty() ? pack_refusal_text(e) : output + ": " + pack_refusal_text(e);
}

// Packs `facts` with the frame images `images` (one list a direction, one
// uint8 array a frame at its direction box's size, or None for the frame as
// `file` decoded it). Writes the file to `path` when it is given (whole or not
// at all) and returns (None, summary); otherwise returns (bytes, summary).
py::tuple pack(const pack_file_input &in, const py::list &images, const std::shared_ptr<decoded_file> &file,
               const py::object &palette_array, bool exact, bool smallest, const py::object &path) {
  if (images.size() != in.directions.size())
    throw py::value_error("images for " + std::to_string(images.size()) + " directions, the file has " +
                          std::to_string(in.directions.size()));
  // Every size checked before any image is taken.
  int64_t total = 0;
  std::vector<dcc_box_rec> boxes;
  for (const pack_direction_input &dir : in.directions) {
    boxes.push_back(pack_direction_box(dir));
    const image_size size = size_of(boxes.back().width, boxes.back().height);
    int64_t pixels = 0;
    if (!size.empty() && (!checked_pixels(int64_t{size.width} * size.height,
                                          static_cast<int64_t>(dir.frames.size()), &pixels) ||
                          (total += pixels) > DCC_MEMORY_CAP))
      throw kovrast_failure("the frame images would hold more than the " + std::to_string(DCC_MEMORY_CAP) +
                            " pixels that are packed");
  }
  // The arrays, held until packing is over; none: the decoded frame.
  std::vector<std::vector<std::optional<py::array_t<uint8_t, py::array::c_style>>>> arrays(in.directions.size());
  for (size_t d = 0; d < in.directions.size(); ++d) {
    const pack_direction_input &dir = in.directions[d];
    const py::list frames = images[d];
    if (frames.size() != dir.frames.size())
      throw py::value_error("direction " + std::to_string(d) + ": " + std::to_string(frames.size()) +
                            " images for " + std::to_string(dir.frames.size()) + " frames");
    const image_size size = size_of(boxes[d].width, boxes[d].height);
    if (size.empty()) continue;
    for (size_t f = 0; f < frames.size(); ++f) {
      if (frames[f].is_none()) {
        if (!file)
          throw py::value_error("no image for direction " + std::to_string(d) + ", frame " + std::to_string(f));
        arrays[d].emplace_back();
        continue;
      }
      auto array = frames[f].cast<py::array_t<uint8_t, py::array::c_style>>();
      if (array.ndim() != 2 || array.shape(0) != size.height || array.shape(1) != size.width)
        throw py::value_error("direction " + std::to_string(d) + ", frame " + std::to_string(f) +
                              ": the image must be a (" + std::to_string(size.height) + ", " +
                              std::to_string(size.width) + ") uint8 array, the direction box's size");
      arrays[d].push_back(std::move(array));
    }
  }
  const bool have_palette = !palette_array.is_none();
  const palette8 palette =
      have_palette ? to_palette(palette_array.cast<py::array_t<uint8_t, py::array::c_style>>()) : palette8();
  pack_options options;
  options.exact = exact || !have_palette;  // without a palette there is nothing to reduce to
  options.smallest = smallest;
  const bool to_file = !path.is_none();
  const std::string out = to_file ? std::string(path.cast<py::bytes>()) : std::string();
  if (to_file && out.find('\0') != std::string::npos) throw py::value_error("a path holds no NUL character");

  // Each direction's images are copied when the packer asks for them, and
  // released once it is packed.
  auto load = [&](int d, std::vector<std::vector<uint8_t>> *out_images, pack_error *error) {
    const pack_direction_input &dir = in.directions[static_cast<size_t>(d)];
    out_images->clear();
    const dcc_box_rec &box = boxes[static_cast<size_t>(d)];
    if (size_of(box.width, box.height).empty()) return true;
    const size_t width = static_cast<size_t>(box.width), n = width * static_cast<size_t>(box.height);
    out_images->resize(dir.frames.size());
    for (size_t f = 0; f < dir.frames.size(); ++f) {
      std::vector<uint8_t> &image = (*out_images)[f];
      const auto &array = arrays[static_cast<size_t>(d)][f];
      if (array) {
        image.assign(array->data(), array->data() + n);
        continue;
      }
      image.resize(n);
      if (kovrast_frame_pixels(file->get(), d, static_cast<int>(f), image.data(), width) != 0) {
        error->direction = d, error->frame = static_cast<int>(f);
        error->text = "the frame was not decoded";
        return false;
      }
    }
    return true;
  };
  std::vector<uint8_t> dcc;
  pack_summary summary;
  pack_error error;
  pack_error write_error;
  bool packed, written = true;
  {
    py::gil_scoped_release unlocked;
    packed = pack_file_loading(in, load, palette, options, &dcc, &summary, &error);
    if (packed && to_file) written = write_file_atomically(out, dcc.data(), dcc.size(), &write_error);
  }
  if (!packed) throw kovrast_failure(pack_message(error, out, exact ? "exact=True" : "no palette to reduce it with"));
  if (!written) throw kovrast_failure(write_error.text);
  py::dict s = summary_dict(summary, dcc.size());
  if (to_file) return py::make_tuple(py::none(), s);
  return py::make_tuple(py::bytes(reinterpret_cast<const char *>(dcc.data()), dcc.size()), s);
}

// A frame image (PNG or PCX) of width x height read as kovrast-pack reads
// the frame images of a folder: its pixels as palette indexes, and the number
// of pixels whose colour is not in the palette.
py::tuple picture_tuple(const frame_picture &picture, int32_t width, int32_t height) {
  py::array_t<uint8_t> array({std::max(height, 0), std::max(width, 0)});
  std::copy(picture.image.pixels.begin(), picture.image.pixels.end(), array.mutable_data());
  return py::make_tuple(array, picture.nearest_pixels);
}

// From the file at `path`.
py::tuple read_image(const py::bytes &path, bool png, int32_t width, int32_t height,
                     const py::array_t<uint8_t, py::array::c_style> &palette_array) {
  const palette8 palette = to_palette(palette_array);
  const std::string p = path;
  const image_size size = size_of(width, height);
  frame_picture picture;
  pack_error error;
  bool read;
  {
    py::gil_scoped_release unlocked;
    read = read_frame_picture_file(p, png ? image_kind::png : image_kind::pcx, width, height, palette, &picture,
                                   &error);
  }
  if (!read) throw kovrast_failure(error.text);
  return picture_tuple(picture, size.width, size.height);
}

// From the bytes of an image file held by any object that offers them,
// named `name` in messages.
py::tuple read_image_data(const py::object &data, const std::string &name, bool png, int32_t width, int32_t height,
                          const py::array_t<uint8_t, py::array::c_style> &palette_array) {
  const palette8 palette = to_palette(palette_array);
  const image_size size = size_of(width, height);
  const byte_view view(data);
  frame_picture picture;
  pack_error error;
  bool read;
  {
    py::gil_scoped_release unlocked;
    read = read_frame_picture(static_cast<const uint8_t *>(view.data()), view.size(), name,
                              png ? image_kind::png : image_kind::pcx, width, height, palette, &picture, &error);
  }
  if (!read) throw kovrast_failure(error.text);
  return picture_tuple(picture, size.width, size.height);
}

// Pixels of the largest sprite sheet made: kovrast-batch's cap on sheet.png.
constexpr int64_t max_sheet_pixels = int64_t{1} << 26;

// The size of the sheet of frames of these sizes (one (width, height, frames)
// a direction, every frame of a direction its box's size), refused past the
// cap before any frame is taken, in kovrast-batch's words.
sheet_layout checked_sheet(const std::vector<sheet_row> &rows) {
  const sheet_layout layout = lay_out_sheet(rows);
  const int64_t pixels = layout.width() * layout.height();
  if (pixels > max_sheet_pixels)
    throw kovrast_failure("a sheet of " + std::to_string(pixels) + " pixels, more than " +
                          std::to_string(max_sheet_pixels));
  return layout;
}

std::vector<sheet_row> rows_of(const std::vector<std::tuple<int32_t, int32_t, int32_t>> &sizes) {
  std::vector<std::vector<indexed_image>> shapes;
  for (const auto &[width, height, frames] : sizes) {
    if (frames < 0) throw py::value_error("a direction has no fewer than 0 frames");
    indexed_image shape;  // the size alone
    shape.width = width, shape.height = height;
    shapes.emplace_back(static_cast<size_t>(frames), shape);
  }
  return sheet_rows(shapes);
}

// The frames of an animation, by direction, from Python's arrays.
std::vector<std::vector<indexed_image>> frames_of(const py::list &directions) {
  std::vector<std::vector<indexed_image>> frames(directions.size());
  std::vector<std::vector<py::array_t<uint8_t, py::array::c_style>>> arrays(directions.size());
  std::vector<std::tuple<int32_t, int32_t, int32_t>> sizes;
  int64_t total = 0;
  for (size_t d = 0; d < frames.size(); ++d) {
    const py::list images = directions[d];
    int32_t width = 0, height = 0;
    for (const py::handle &h : images) {
      auto array = h.cast<py::array_t<uint8_t, py::array::c_style>>();
      if (array.ndim() != 2) throw py::value_error("a frame is a (height, width) array");
      int64_t pixels;
      if (!checked_pixels(array.shape(0), array.shape(1), &pixels) || (total += pixels) > DCC_MEMORY_CAP)
        throw py::value_error("the frames would hold more than " + std::to_string(DCC_MEMORY_CAP) + " pixels");
      width = std::max(width, static_cast<int32_t>(array.shape(1)));
      height = std::max(height, static_cast<int32_t>(array.shape(0)));
      arrays[d].push_back(std::move(array));
    }
    sizes.emplace_back(width, height, static_cast<int32_t>(images.size()));
  }
  checked_sheet(rows_of(sizes));
  for (size_t d = 0; d < frames.size(); ++d)
    for (const auto &array : arrays[d]) {
      indexed_image image;
      image.width = static_cast<int32_t>(array.shape(1));
      image.height = static_cast<int32_t>(array.shape(0));
      image.pixels.assign(array.data(), array.data() + array.size());
      frames[d].push_back(std::move(image));
    }
  return frames;
}

// kovrast-batch's sheet.png at its defaults: each frame trimmed, the rows
// by direction, palette indexes, index 0 transparent; a (height, width)
// array. A frame that no such sheet holds is refused in kovrast-batch's words.
py::array_t<uint8_t> sheet(const py::list &directions,
                           const py::array_t<uint8_t, py::array::c_style> &palette_array) {
  to_palette(palette_array);  // checked: the sheet holds indexes only
  const std::vector<std::vector<indexed_image>> frames = frames_of(directions);
  indexed_image sheet;
  sheet_spacing spacing;
  spacing.paged = false;  // one array, however high
  packed_sheet layout;
  {
    py::gil_scoped_release unlocked;
    layout = pack_sheet(trim_frames(frames), spacing);
    if (layout.oversized_frame < 0) sheet = compose_packed_sheet(frames, layout, spacing);
  }
  if (layout.oversized_frame >= 0) {
    const indexed_image &f =
        frames[static_cast<size_t>(layout.oversized_direction)][static_cast<size_t>(layout.oversized_frame)];
    throw kovrast_failure("frame " + dcc_frame_image_stem(layout.oversized_direction, layout.oversized_frame) + " (" +
                          std::to_string(f.width) + " x " + std::to_string(f.height) +
                          " pixels) does not fit in a sheet of " + std::to_string(spacing.max_size) +
                          " pixels a side");
  }
  py::array_t<uint8_t> array({sheet.height, sheet.width});
  std::copy(sheet.pixels.begin(), sheet.pixels.end(), array.mutable_data());
  return array;
}

py::array_t<uint8_t> read_palette(const py::bytes &path) {
  palette8 palette;
  pack_error error;
  if (!read_palette_file(path, &palette, &error)) throw kovrast_failure(error.text);
  return from_palette(palette);
}

// The file's frames (an image of `images`, or where it is None the decoded
// frame) written as an .aseprite sprite at `path`.
void save_aseprite(const std::shared_ptr<decoded_file> &file, const py::list &images,
                   const py::array_t<uint8_t, py::array::c_style> &palette_array, int delay, const py::bytes &path) {
  if (delay < 1 || delay > ASE_MAX_DELAY_MS)
    throw py::value_error("delay: " + std::to_string(delay) + " ms, an .aseprite frame lasts 1 to " +
                          std::to_string(ASE_MAX_DELAY_MS));
  const std::string out = path;
  if (out.find('\0') != std::string::npos) throw py::value_error("a path holds no NUL character");
  const palette8 palette = to_palette(palette_array);
  const ase_frame_pixels pixels = [&](int d, int f, int32_t width, int32_t height, std::vector<uint8_t> *dst,
                                      std::string *) {
    const py::object image = py::list(images[static_cast<size_t>(d)])[static_cast<size_t>(f)];
    dst->resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    if (image.is_none()) {
      file->copy_pixels(d, f, size_of(width, height), dst->data());
      return true;
    }
    const auto array = image.cast<py::array_t<uint8_t, py::array::c_style>>();
    if (array.ndim() != 2 || array.shape(0) != height || array.shape(1) != width)
      throw py::value_error("direction " + std::to_string(d) + ", frame " + std::to_string(f) +
                            ": the image must be a (" + std::to_string(height) + ", " + std::to_string(width) +
                            ") uint8 array, the direction box's size");
    std::copy(array.data(), array.data() + dst->size(), dst->begin());
    return true;
  };
  ase_source source;
  std::vector<uint8_t> bytes;
  std::string error;
  ase_write_options options;
  options.delay_ms = static_cast<uint16_t>(delay);
  if (!ase_source_of(*file->facts(), palette, pixels, &source, &error)) throw kovrast_failure(error);
  py::gil_scoped_release unlocked;
  if (!ase_write_sprite(source, options, &bytes, &error)) throw kovrast_failure(error);
  pack_error write_error;
  if (!write_file_atomically(out, bytes.data(), bytes.size(), &write_error)) throw kovrast_failure(write_error.text);
}

bool is_aseprite(const py::bytes &path) { return ase_is_sprite_file(path); }

// An .aseprite sprite packed as kovrast-pack packs it, then decoded: the file
// and the sprite's palette. `pack` packs it (the lock released).
template <typename Pack>
py::tuple opened_sprite(Pack pack) {
  std::vector<uint8_t> dcc;
  pack_summary summary;
  std::vector<std::string> notes;
  ase_pack_error error;
  palette8 palette;
  bool ok;
  {
    py::gil_scoped_release unlocked;
    ok = pack(&dcc, &summary, &notes, &error, &palette);
  }
  if (!ok) {
    if (error.fault == pack_fault::memory) throw std::bad_alloc();
    const bool refused = error.fault == pack_fault::input || error.fault == pack_fault::writer;
    throw kovrast_failure(refused ? ase_refusal_text(error) : error.text);
  }
  kovrast_file *file;
  {
    py::gil_scoped_release unlocked;
    file = kovrast_open_memory(dcc.data(), dcc.size());
  }
  return py::make_tuple(opened(file), from_palette(palette));
}

py::tuple open_aseprite_path(const py::bytes &path) {
  const std::string p = path;
  return opened_sprite([&](std::vector<uint8_t> *dcc, pack_summary *summary, std::vector<std::string> *notes,
                           ase_pack_error *error, palette8 *palette) {
    return ase_pack_sprite(p, pack_options(), dcc, summary, notes, error, palette);
  });
}

py::tuple open_aseprite_memory(const py::object &data) {
  const byte_view view(data);
  return opened_sprite([&](std::vector<uint8_t> *dcc, pack_summary *summary, std::vector<std::string> *notes,
                           ase_pack_error *error, palette8 *palette) {
    return ase_pack_sprite_bytes(static_cast<const uint8_t *>(view.data()), view.size(), "<memory>", pack_options(),
                                 dcc, summary, notes, error, palette);
  });
}

}  // namespace

PYBIND11_MODULE(_kovrast, m) {
  m.doc() = "The compiled half of the kovrast module; use `import kovrast`.";
  static py::exception<kovrast_failure> error(m, "Error", PyExc_ValueError);
  error.attr("__module__") = "kovrast";
  error.doc() = "A DCC file that kovrast cannot decode, or frames that it cannot pack; the text is kovrast's message.";
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const kovrast_failure &e) {
      PyErr_SetString(error.ptr(), e.text.c_str());
    }
  });

  py::class_<pack_file_input, std::shared_ptr<pack_file_input>>(m, "PackFacts");

  py::class_<decoded_file, std::shared_ptr<decoded_file>>(m, "File")
      .def_property_readonly("directions", &decoded_file::directions)
      .def_property_readonly("frames_per_direction", &decoded_file::frames)
      .def_property_readonly("box",
                             [](const decoded_file &f) {
                               return box_tuple(unlocked([&] { return kovrast_file_box(f.get()); }));
                             })
      .def("direction_box",
           [](const decoded_file &f, int d) {
             f.check(d);
             return box_tuple(unlocked([&] { return kovrast_direction_box(f.get(), d); }));
           })
      .def("frame_box",
           [](const decoded_file &f, int d, int fr) {
             f.check(d, fr);
             return box_tuple(unlocked([&] { return kovrast_frame_box(f.get(), d, fr); }));
           })
      .def("frame_offsets",
           [](const decoded_file &f, int d, int fr) {
             f.check(d, fr);
             const auto [x, y] = unlocked([&] {
               return std::make_pair(kovrast_frame_xoffset(f.get(), d, fr), kovrast_frame_yoffset(f.get(), d, fr));
             });
             return py::make_tuple(x, y);
           })
      .def("optional_bytes",
           [](const decoded_file &f, int d, int fr) {
             f.check(d, fr);
             size_t size = 0;
             const uint8_t *bytes = unlocked([&] { return kovrast_frame_optional_bytes(f.get(), d, fr, &size); });
             return py::bytes(reinterpret_cast<const char *>(bytes), bytes ? size : 0);
           })
      .def("direction_pixels", &decoded_file::direction_pixels)
      .def("report",
           [](const decoded_file &f) {
             const std::string text = f.report();
             // Byte for byte: every byte one character.
             PyObject *s = PyUnicode_DecodeLatin1(text.data(), static_cast<py::ssize_t>(text.size()), nullptr);
             if (!s) throw py::error_already_set();
             return py::reinterpret_steal<py::str>(s);
           })
      .def("pack_facts", &decoded_file::facts)
      .def("header", [](decoded_file &f) {
        const dcc_file_facts &in = f.facts()->facts;
        py::dict header;
        header["file_signature"] = in.file_signature;
        header["version"] = in.version;
        header["tag"] = in.tag;
        header["final_dc6_size"] = in.final_dc6_size;
        return header;
      });

  m.def("open_path", &open_path, py::arg("path"));
  m.def("open_memory", &open_memory, py::arg("data"));
  m.def("new_facts", [](const py::list &directions, const std::vector<int32_t> &xmin,
                        const std::vector<int32_t> &ymin, const py::object &boxes, const py::dict &header) {
    dcc_file_facts h = dcc_enc_file().facts;  // the writer's own, where the caller gives none
    auto field = [&](const char *name, int64_t low, int64_t high, int64_t value) {
      if (header.contains(name)) value = header[name].cast<int64_t>();
      if (value < low || value > high)
        throw py::value_error(std::string(name) + " is from " + std::to_string(low) + " to " + std::to_string(high));
      return value;
    };
    h.file_signature = static_cast<uint8_t>(field("file_signature", 0, 255, h.file_signature));
    h.version = static_cast<uint8_t>(field("version", 0, 255, h.version));
    h.tag = static_cast<int32_t>(field("tag", INT32_MIN, INT32_MAX, h.tag));
    h.final_dc6_size = static_cast<int32_t>(field("final_dc6_size", INT32_MIN, INT32_MAX, h.final_dc6_size));
    py::list crops;
    auto facts = std::make_shared<pack_file_input>(new_facts(directions, xmin, ymin, boxes, h, &crops));
    return py::make_tuple(facts, crops);
  }, py::arg("directions"), py::arg("xmin"), py::arg("ymin"), py::arg("boxes"), py::arg("header"));
  m.def("pack", &pack, py::arg("facts"), py::arg("images"), py::arg("file"), py::arg("palette"), py::arg("exact"),
        py::arg("smallest"), py::arg("path"));
  m.def("read_image", &read_image, py::arg("path"), py::arg("png"), py::arg("width"), py::arg("height"),
        py::arg("palette"));
  m.def("read_image_data", &read_image_data, py::arg("data"), py::arg("name"), py::arg("png"), py::arg("width"),
        py::arg("height"), py::arg("palette"));
  m.def("sheet", &sheet, py::arg("directions"), py::arg("palette"));
  m.def(
      "sheet_size",
      [](const std::vector<std::tuple<int32_t, int32_t, int32_t>> &sizes) {
        const sheet_layout layout = checked_sheet(rows_of(sizes));
        return py::make_tuple(layout.width(), layout.height());
      },
      py::arg("sizes"));
  m.def("read_palette", &read_palette, py::arg("path"));
  m.def("save_aseprite", &save_aseprite, py::arg("file"), py::arg("images"), py::arg("palette"), py::arg("delay"),
        py::arg("path"));
  m.def("is_aseprite", &is_aseprite, py::arg("path"));
  m.def("open_aseprite_path", &open_aseprite_path, py::arg("path"));
  m.def("open_aseprite_memory", &open_aseprite_memory, py::arg("data"));
  m.def("version", [] { return std::string(kovrast_version()); });
  m.attr("HEADER_BYTES") = DCC_FILE_HEADER_BYTES;
  m.attr("MAX_DIRECTIONS") = DCC_MAX_DIRECTIONS;
  m.attr("MAX_FRAMES") = DCC_MAX_FRAMES;
}
