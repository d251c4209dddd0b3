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
// while frames are packed and written.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "atomic_file.h"
#include "dcc_geometry.h"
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

// One decoded file. A file that failed to decode is never made one: opening
// raises instead.
class decoded_file {
 public:
  explicit decoded_file(kovrast_file *file) : file_(file, kovrast_close) {}

  const kovrast_file *get() const { return file_.get(); }
  int directions() const { return kovrast_directions(file_.get()); }
  int frames() const { return kovrast_frames_per_direction(file_.get()); }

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
    const kovrast_box b = kovrast_direction_box(file_.get(), d);
    return size_of(b.width, b.height);
  }

  // Copies frame (d, f) into dst, `size` as direction_size(d) gives it.
  void copy_pixels(int d, int f, image_size size, uint8_t *dst) const {
    if (size.empty()) return;
    if (kovrast_frame_pixels(file_.get(), d, f, dst, static_cast<size_t>(size.width)) != 0)
      throw kovrast_failure("direction " + std::to_string(d) + ", frame " + std::to_string(f) + " was not decoded");
  }

  py::array_t<uint8_t> pixels(int d, int f) const {
    check(d, f);
    const image_size size = direction_size(d);
    py::array_t<uint8_t> array({std::max(size.height, 0), std::max(size.width, 0)});
    copy_pixels(d, f, size, array.mutable_data());
    return array;
  }

  std::string report() const {
    size_t size = 0;
    std::unique_ptr<char, void (*)(void *)> text(kovrast_report_string(file_.get(), &size), kovrast_free);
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
  std::shared_ptr<const pack_file_input> facts_;
};

std::shared_ptr<decoded_file> opened(kovrast_file *file) {
  if (!file) throw std::bad_alloc();
  auto decoded = std::make_shared<decoded_file>(file);
  if (kovrast_failed(file)) throw kovrast_failure(kovrast_error(file));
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

// The boxes of new frames, from their images alone (the frames that
// from_frames makes): each frame's box is the box of its non-zero pixels, in
// sprite coordinates where the image's top-left pixel is (xmin, ymin); a
// frame without any has an empty box at the corner of the others' union, so
// that it does not widen the direction box. *crops gets, for each direction,
// the part (x, y, width, height) of its images that its box covers: the
// images that packing takes.
pack_file_input new_facts(const py::list &directions, const std::vector<int32_t> &xmin,
                          const std::vector<int32_t> &ymin, py::list *crops) {
  if (xmin.size() != directions.size() || ymin.size() != directions.size())
    throw py::value_error("one xmin and one ymin a direction");
  pack_file_input facts;
  facts.facts.directions = static_cast<uint8_t>(std::min<size_t>(directions.size(), 255));
  for (size_t d = 0; d < directions.size(); ++d) {
    const py::list frames = directions[d];
    if (d == 0) facts.facts.frames_per_dir = static_cast<int32_t>(std::min<size_t>(frames.size(), INT32_MAX));
    pack_direction_input dir;  // compression flag chosen by the writer: packed with `smallest`
    int32_t width = 0, height = 0;
    struct content {
      bool any = false;
      dcc_box_rec box = {};  // relative to the images' top-left pixel
    };
    std::vector<content> boxes;
    content all;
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
      content c;
      c.any = dcc_opaque_box(image.data(), width, height, static_cast<size_t>(width), &c.box);
      if (c.any) {
        if (!all.any) all = c;
        all.box.xmin = std::min(all.box.xmin, c.box.xmin), all.box.ymin = std::min(all.box.ymin, c.box.ymin);
        all.box.xmax = std::max(all.box.xmax, c.box.xmax), all.box.ymax = std::max(all.box.ymax, c.box.ymax);
      }
      boxes.push_back(c);
    }
    if (!all.any) all.box = {0, 0, -1, -1, 0, 0};
    all.box.width = all.box.xmax - all.box.xmin + 1, all.box.height = all.box.ymax - all.box.ymin + 1;
    // The direction box is the union of the frame boxes; the images are cut
    // to it. Every corner in sprite coordinates fits 32 bits.
    const int64_t x0 = int64_t{xmin[d]} + all.box.xmin, y0 = int64_t{ymin[d]} + all.box.ymin;
    const int64_t x1 = int64_t{xmin[d]} + all.box.xmax, y1 = int64_t{ymin[d]} + all.box.ymax;
    if (x0 - 1 < INT32_MIN || y0 - 1 < INT32_MIN || x1 > INT32_MAX || y1 > INT32_MAX)
      throw py::value_error("direction " + std::to_string(d) + ": its images reach past 32-bit coordinates");
    crops->append(py::make_tuple(all.box.xmin, all.box.ymin, all.box.width, all.box.height));
    for (const content &c : boxes) {
      // A frame without pixels has an empty box at the corner of the others'
      // union, so that it does not widen the direction box.
      const dcc_box_rec &at = c.any ? c.box : all.box;
      dcc_enc_frame fr;
      fr.width = c.any ? static_cast<uint32_t>(c.box.width) : 0;
      fr.height = c.any ? static_cast<uint32_t>(c.box.height) : 0;
      fr.xoffset = xmin[d] + at.xmin;
      fr.yoffset = ymin[d] + at.ymin + static_cast<int32_t>(fr.height) - 1;  // bottom_up 0: the bottom row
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
  std::string write_error;
  bool packed, written = true;
  {
    py::gil_scoped_release unlocked;
    packed = pack_file_loading(in, load, palette, options, &dcc, &summary, &error);
    if (packed && to_file) written = write_file_atomically(out, dcc.data(), dcc.size(), &write_error);
  }
  if (!packed) throw kovrast_failure(pack_message(error, out, exact ? "exact=True" : "no palette to reduce it with"));
  if (!written) throw kovrast_failure(write_error);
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

// The frames of an animation, by direction, from Python's arrays.
std::vector<std::vector<indexed_image>> frames_of(const py::list &directions) {
  std::vector<std::vector<indexed_image>> frames(directions.size());
  int64_t total = 0;
  for (size_t d = 0; d < frames.size(); ++d) {
    const py::list images = directions[d];
    for (const py::handle &h : images) {
      const auto array = h.cast<py::array_t<uint8_t, py::array::c_style>>();
      if (array.ndim() != 2) throw py::value_error("a frame is a (height, width) array");
      int64_t pixels;
      if (!checked_pixels(array.shape(0), array.shape(1), &pixels) || (total += pixels) > DCC_MEMORY_CAP)
        throw py::value_error("the frames would hold more than " + std::to_string(DCC_MEMORY_CAP) + " pixels");
      indexed_image image;
      image.width = static_cast<int32_t>(array.shape(1));
      image.height = static_cast<int32_t>(array.shape(0));
      image.pixels.assign(array.data(), array.data() + pixels);
      frames[d].push_back(std::move(image));
    }
  }
  return frames;
}

// kovrast-batch's sheet.png: one row a direction, palette indexes, index 0
// transparent; a (height, width) array.
py::array_t<uint8_t> sheet(const py::list &directions,
                           const py::array_t<uint8_t, py::array::c_style> &palette_array) {
  const palette8 palette = to_palette(palette_array);
  const std::vector<std::vector<indexed_image>> frames = frames_of(directions);
  indexed_image sheet;
  {
    py::gil_scoped_release unlocked;
    sheet = compose_sheet(frames, sheet_grid_index(palette));
  }
  py::array_t<uint8_t> array({sheet.height, sheet.width});
  std::copy(sheet.pixels.begin(), sheet.pixels.end(), array.mutable_data());
  return array;
}

py::array_t<uint8_t> read_palette(const py::bytes &path) {
  palette8 palette;
  std::string error;
  if (!read_palette_file(path, &palette, &error)) throw kovrast_failure(error);
  return from_palette(palette);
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
      .def_property_readonly("box", [](const decoded_file &f) { return box_tuple(kovrast_file_box(f.get())); })
      .def("direction_box",
           [](const decoded_file &f, int d) {
             f.check(d);
             return box_tuple(kovrast_direction_box(f.get(), d));
           })
      .def("frame_box",
           [](const decoded_file &f, int d, int fr) {
             f.check(d, fr);
             return box_tuple(kovrast_frame_box(f.get(), d, fr));
           })
      .def("frame_offsets",
           [](const decoded_file &f, int d, int fr) {
             f.check(d, fr);
             return py::make_tuple(kovrast_frame_xoffset(f.get(), d, fr), kovrast_frame_yoffset(f.get(), d, fr));
           })
      .def("optional_bytes",
           [](const decoded_file &f, int d, int fr) {
             f.check(d, fr);
             size_t size = 0;
             const uint8_t *bytes = kovrast_frame_optional_bytes(f.get(), d, fr, &size);
             return py::bytes(reinterpret_cast<const char *>(bytes), bytes ? size : 0);
           })
      .def("pixels", &decoded_file::pixels)
      .def("report",
           [](const decoded_file &f) {
             const std::string text = f.report();
             // Byte for byte: every byte one character.
             PyObject *s = PyUnicode_DecodeLatin1(text.data(), static_cast<py::ssize_t>(text.size()), nullptr);
             if (!s) throw py::error_already_set();
             return py::reinterpret_steal<py::str>(s);
           })
      .def("pack_facts", &decoded_file::facts);

  m.def("open_path", &open_path, py::arg("path"));
  m.def("open_memory", &open_memory, py::arg("data"));
  m.def("new_facts", [](const py::list &directions, const std::vector<int32_t> &xmin,
                        const std::vector<int32_t> &ymin) {
    py::list crops;
    auto facts = std::make_shared<pack_file_input>(new_facts(directions, xmin, ymin, &crops));
    return py::make_tuple(facts, crops);
  });
  m.def("pack", &pack, py::arg("facts"), py::arg("images"), py::arg("file"), py::arg("palette"), py::arg("exact"),
        py::arg("smallest"), py::arg("path"));
  m.def("read_image", &read_image, py::arg("path"), py::arg("png"), py::arg("width"), py::arg("height"),
        py::arg("palette"));
  m.def("read_image_data", &read_image_data, py::arg("data"), py::arg("name"), py::arg("png"), py::arg("width"),
        py::arg("height"), py::arg("palette"));
  m.def("sheet", &sheet, py::arg("directions"), py::arg("palette"));
  m.def("read_palette", &read_palette, py::arg("path"));
  m.def("version", [] { return std::string(kovrast_version()); });
}
