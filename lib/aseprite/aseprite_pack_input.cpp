#include "aseprite_pack_input.h"

#include <algorithm>
#include <new>
#include <utility>

#include "dcc_geometry.h"
#include "dcc_output_names.h"
#include "dcc_size_limits.h"
#include "palette_file.h"

namespace {

bool refuse(pack_error *error, int d, int f, std::string text) {
  *error = pack_error();
  error->direction = d;
  error->frame = f;
  error->fault = pack_fault::input;
  error->text = std::move(text);
  return false;
}

bool same_box(const dcc_box_rec &a, const dcc_box_rec &b) {
  return a.xmin == b.xmin && a.ymin == b.ymin && a.xmax == b.xmax && a.ymax == b.ymax && a.width == b.width &&
         a.height == b.height;
}

// The box of the picture's pixels other than 0, in sprite coordinates; false when none.
bool drawn_box(const ase_picture &p, dcc_box_rec *box) {
  dcc_box_rec b;
  if (p.pixels.empty() || !dcc_opaque_box(p.pixels.data(), p.width, p.height, static_cast<size_t>(p.width), &b))
    return false;
  *box = {p.x + b.xmin, p.y + b.ymin, p.x + b.xmax, p.y + b.ymax, b.width, b.height};
  return true;
}

// An empty box whose corner is (x, y): xmax = x - 1, ymax = y - 1, as
// dcc_frame_box gives one of width and height 0.
dcc_box_rec empty_box_at(int32_t x, int32_t y) { return {x, y, dcc_wrap(int64_t{x} - 1), dcc_wrap(int64_t{y} - 1), 0, 0}; }

// The frame's facts set so that dcc_frame_box gives `box`: xoffset its left
// column, yoffset its top row with bottom_up and its bottom row without, and
// its size.
void set_frame_box(dcc_frame_facts *f, const dcc_box_rec &box) {
  f->xoffset = box.xmin;
  f->yoffset = f->bottom_up ? box.ymin : box.ymax;
  f->width = static_cast<uint32_t>(box.width);
  f->height = static_cast<uint32_t>(box.height);
}

// Frame f of direction d read back: its facts and optional bytes, its box
// grown over what is drawn outside it (*grown then set); for a frame without
// facts the box of what is drawn (*placed false when nothing is: its place
// is the caller's to choose).
bool frame_of(const ase_read_frame &fr, int d, int f, dcc_enc_frame *out, bool *placed, bool *grown,
              pack_error *error) {
  dcc_box_rec drawn;
  const bool any = drawn_box(fr.picture, &drawn);
  *placed = fr.has_facts || any;
  *grown = false;
  if (!fr.has_facts) {
    *out = dcc_enc_frame();
    if (any) set_frame_box(out, drawn);
    return true;
  }
  if (!dcc_box_fits(dcc_frame_box_wide(fr.facts)))
    return refuse(error, d, f, "its facts give a frame box past 32-bit coordinates");
  *out = dcc_enc_frame(fr.facts);
  out->set_optional(fr.optional_bytes);
  if (!any) return true;
  const dcc_box_rec facts_box = dcc_frame_box(fr.facts);
  dcc_box_rec box = drawn;
  if (pack_has_images(facts_box)) {
    box = dcc_box_union_start();
    dcc_box_union_add(&box, facts_box);
    dcc_box_union_add(&box, drawn);
    if (!dcc_box_fits(dcc_box_unwrapped(box)))
      return refuse(error, d, f, "its box grown over what is drawn spans more than 32-bit sizes hold");
    dcc_box_union_finish(&box);
  }
  if (!same_box(box, facts_box)) {
    set_frame_box(out, box);
    *grown = true;
  }
  return true;
}

// The direction box's part of the picture, at the box's size (0 elsewhere).
std::vector<uint8_t> image_of(const ase_picture &p, const dcc_box_rec &box) {
  std::vector<uint8_t> image(static_cast<size_t>(box.width) * static_cast<size_t>(box.height), 0);
  const int64_t x0 = std::max<int64_t>(p.x, box.xmin), x1 = std::min<int64_t>(int64_t{p.x} + p.width, int64_t{box.xmax} + 1);
  const int64_t y0 = std::max<int64_t>(p.y, box.ymin), y1 = std::min<int64_t>(int64_t{p.y} + p.height, int64_t{box.ymax} + 1);
  for (int64_t y = y0; y < y1 && x0 < x1; ++y)
    std::copy_n(p.pixels.data() + (y - p.y) * p.width + (x0 - p.x), x1 - x0,
                image.data() + (y - box.ymin) * box.width + (x0 - box.xmin));
  return image;
}

}  // namespace

bool ase_pack_input(const ase_animation &animation, pack_file_input *in, int *boxes_grown, pack_error *error) {
  *in = pack_file_input();
  *boxes_grown = 0;
  // A sprite without facts gets the writer's own header, as new frames do.
  in->facts = animation.has_facts ? animation.facts : dcc_enc_file().facts;
  in->facts.directions = static_cast<uint8_t>(animation.directions.size());
  if (!animation.directions.empty())
    in->facts.frames_per_dir = static_cast<int32_t>(animation.directions.front().frames.size());
  int64_t pixels = 0;
  for (size_t d = 0; d < animation.directions.size(); ++d) {
    const ase_read_direction &rd = animation.directions[d];
    const int di = static_cast<int>(d);
    pack_direction_input dir;
    if (rd.has_facts) static_cast<dcc_direction_facts &>(dir) = rd.facts;
    // Frames without facts and without pixels wait for the others' union.
    std::vector<bool> placed(rd.frames.size(), true);
    dcc_box_rec corner = dcc_box_union_start();
    bool any_placed = false;
    for (size_t f = 0; f < rd.frames.size(); ++f) {
      dcc_enc_frame frame;
      bool is_placed, grown;
      if (!frame_of(rd.frames[f], di, static_cast<int>(f), &frame, &is_placed, &grown, error)) return false;
      if (grown) ++*boxes_grown;
      placed[f] = is_placed;
      if (is_placed) {
        dcc_box_union_add(&corner, dcc_frame_box(frame));
        any_placed = true;
      }
      dir.frames.push_back(std::move(frame));
    }
    for (size_t f = 0; f < rd.frames.size(); ++f)
      if (!placed[f])
        set_frame_box(&dir.frames[f], any_placed ? empty_box_at(corner.xmin, corner.ymin) : empty_box_at(0, 0));
    dcc_box_rec box = pack_direction_box(dir);
    if (!dir.frames.empty() && !dcc_box_fits(dcc_box_unwrapped(box)))
      return refuse(error, di, -1, "its frame boxes span more than 32-bit sizes hold");
    if (pack_has_images(box)) {
      int64_t one;
      if (!dcc_size_product(box.width, box.height, DCC_MEMORY_CAP, &one) ||
          !dcc_size_product(one, static_cast<int64_t>(rd.frames.size()), DCC_MEMORY_CAP, &one) ||
          (pixels += one) > DCC_MEMORY_CAP)
        return refuse(error, di, -1,
                      "frames of " + std::to_string(box.width) + " x " + std::to_string(box.height) +
                          " pixels; the file's frames would hold more than " + std::to_string(DCC_MEMORY_CAP) +
                          " bytes");
      for (const ase_read_frame &fr : rd.frames) dir.images.push_back(image_of(fr.picture, box));
    }
    in->directions.push_back(std::move(dir));
  }
  return true;
}

std::string ase_place_text(const ase_pack_error &e) {
  if (e.direction < 0) return "";
  std::string place = "direction " + std::to_string(e.direction) + " (tag \"" + e.tag + "\")";
  if (e.frame >= 0)
    place += ", frame " + std::to_string(e.frame) + " (sprite frame " + std::to_string(e.sprite_frame) + ")";
  return place;
}

std::string ase_refusal_text(const ase_pack_error &e) {
  return "the writer refuses " + (e.direction < 0 ? std::string("the animation") : ase_place_text(e)) + ": " + e.text;
}

namespace {

// The packing's error `e` of the sprite read as `animation`, its place
// named in the sprite's terms.
ase_pack_error in_sprite(const ase_animation &animation, const pack_error &e) {
  ase_pack_error out;
  static_cast<pack_error &>(out) = e;
  if (e.direction >= 0 && static_cast<size_t>(e.direction) < animation.directions.size()) {
    const ase_read_direction &d = animation.directions[static_cast<size_t>(e.direction)];
    out.tag = d.tag;
    if (e.frame >= 0 && static_cast<size_t>(e.frame) < d.frames.size())
      out.sprite_frame = d.frames[static_cast<size_t>(e.frame)].sprite_frame;
    else
      out.frame = -1;
  } else {
    out.direction = out.frame = -1;
  }
  return out;
}

bool fail(ase_pack_error *error, pack_fault fault, std::string text) {
  *error = ase_pack_error();
  error->fault = fault;
  error->text = std::move(text);
  return false;
}

// "<path>: <place>: " for an error of a place in the sprite, "<path>: " for one of all of it.
std::string prefix(const std::string &path, const ase_pack_error &e) {
  const std::string place = ase_place_text(e);
  return path + ": " + (place.empty() ? "" : place + ": ");
}

// The sprite read as `animation`, named `path` in messages; `folder` is
// where a palette file to compare its palette with may be, "" for none.
bool packed(const ase_animation &animation, const std::string &path, const std::string &folder,
            const pack_options &options, std::vector<uint8_t> *dcc, pack_summary *summary,
            std::vector<std::string> *notes, ase_pack_error *error) {
  pack_file_input in;
  int grown = 0;
  pack_error refused;
  // What the sprite's facts and boxes cannot make is the sprite's fault, told before any packing.
  if (!ase_pack_input(animation, &in, &grown, &refused) || !pack_check(in, &refused)) {
    const ase_pack_error e = in_sprite(animation, refused);
    return fail(error, pack_fault::loader, prefix(path, e) + e.text);
  }
  if (!animation.untagged_frames.empty())
    notes->push_back(path + ": " + std::to_string(animation.untagged_frames.size()) +
                     " frames in no tag, not packed (the first: frame " +
                     std::to_string(animation.untagged_frames.front()) + ")");
  palette8 beside;
  pack_error ignored;
  const std::string palette_path = folder + "/" + DCC_PALETTE_FILE_NAME;
  if (!folder.empty() && read_palette_file(palette_path, &beside, &ignored) && beside != animation.palette)
    notes->push_back(path + ": its palette is not " + palette_path +
                     "'s; the indexes are packed as they are, and the palette file is not changed");
  pack_options o = options;
  o.smallest = options.smallest || !animation.has_facts;
  if (!pack_file(in, animation.palette, o, dcc, summary, &refused)) {
    *error = in_sprite(animation, refused);
    switch (error->fault) {
      case pack_fault::colours:
        error->text = prefix(path, *error) + error->text;
        break;
      case pack_fault::memory:
        error->text = path + ": " + error->text;
        break;
      case pack_fault::loader:
      case pack_fault::output:
      case pack_fault::choice:
      case pack_fault::input:
      case pack_fault::writer:
        break;
    }
    return false;
  }
  summary->boxes_grown += grown;
  summary->nearest_pixels = animation.nearest_pixels;
  return true;
}

}  // namespace

bool ase_pack_sprite(const std::string &path, const pack_options &options, std::vector<uint8_t> *dcc,
                     pack_summary *summary, std::vector<std::string> *notes, ase_pack_error *error,
                     palette8 *palette) {
  *summary = pack_summary();
  notes->clear();
  try {
    ase_animation animation;
    std::string message;
    if (!ase_read_sprite_file(path, &animation, &message)) return fail(error, pack_fault::loader, message);
    if (palette) *palette = animation.palette;
    // The palette file beside the sprite, when there is one.
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    return packed(animation, path, folder, options, dcc, summary, notes, error);
  } catch (const std::bad_alloc &) {
    return fail(error, pack_fault::memory, path + ": out of memory reading the sprite");
  }
}

bool ase_pack_sprite_bytes(const uint8_t *data, size_t size, const std::string &name, const pack_options &options,
                           std::vector<uint8_t> *dcc, pack_summary *summary, std::vector<std::string> *notes,
                           ase_pack_error *error, palette8 *palette) {
  *summary = pack_summary();
  notes->clear();
  try {
    ase_animation animation;
    std::string message;
    if (!ase_read_sprite(data, size, &animation, &message)) return fail(error, pack_fault::loader, name + ": " + message);
    if (palette) *palette = animation.palette;
    return packed(animation, name, "", options, dcc, summary, notes, error);
  } catch (const std::bad_alloc &) {
    return fail(error, pack_fault::memory, name + ": out of memory reading the sprite");
  }
}
