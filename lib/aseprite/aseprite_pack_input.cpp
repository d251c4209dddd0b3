#include "aseprite_pack_input.h"

#include <algorithm>
#include <new>

#include "dcc_pack.h"
#include "dcc_geometry.h"
#include "dcc_output_names.h"
#include "frame_images.h"
#include "dcc_size_limits.h"

namespace {

dcc_enc_box enc_box(const dcc_box_rec &b) { return {b.xmin, b.ymin, b.xmax, b.ymax, b.width, b.height}; }

bool has_pixels(const dcc_enc_box &b) { return b.width > 0 && b.height > 0; }

// The box of the picture's pixels other than 0, in sprite coordinates; false when none.
bool drawn_box(const ase_picture &p, dcc_enc_box *box) {
  dcc_box_rec b;
  if (p.pixels.empty() || !dcc_opaque_box(p.pixels.data(), p.width, p.height, static_cast<size_t>(p.width), &b))
    return false;
  *box = {p.x + b.xmin, p.y + b.ymin, p.x + b.xmax, p.y + b.ymax, b.width, b.height};
  return true;
}

dcc_enc_box joined(const dcc_enc_box &a, const dcc_enc_box &b) {
  dcc_enc_box j{std::min(a.xmin, b.xmin), std::min(a.ymin, b.ymin), std::max(a.xmax, b.xmax), std::max(a.ymax, b.ymax), 0, 0};
  j.width = j.xmax - j.xmin + 1, j.height = j.ymax - j.ymin + 1;
  return j;
}

bool same(const dcc_enc_box &a, const dcc_enc_box &b) {
  return a.xmin == b.xmin && a.ymin == b.ymin && a.xmax == b.xmax && a.ymax == b.ymax && a.width == b.width &&
         a.height == b.height;
}

// The facts of frame f of direction d, its box grown over what is drawn.
bool frame_facts(const ase_read_frame &fr, int d, int f, pack_frame_facts *out, int *grown, std::string *error) {
  dcc_enc_box drawn;
  const bool any = drawn_box(fr.picture, &drawn);
  if (!fr.has_facts) {
    if (any) out->box = drawn;
    out->xoffset = out->box.xmin;
    out->yoffset = out->box.ymax;
    return true;
  }
  const dcc_wide_box wide = dcc_frame_box_wide(fr.facts);
  if (!dcc_box_fits(wide)) {
    *error = "direction " + std::to_string(d) + ", frame " + std::to_string(f) +
             ": its facts give a frame box past 32-bit coordinates";
    return false;
  }
  const dcc_box_rec box = dcc_frame_box(fr.facts);
  out->variable0 = fr.facts.variable0;
  out->coded_bytes = fr.facts.coded_bytes;
  out->bottom_up = fr.facts.bottom_up;
  out->xoffset = fr.facts.xoffset;
  out->yoffset = fr.facts.yoffset;
  out->optional_bytes = fr.optional_bytes;
  out->box = enc_box(box);
  if (!any) return true;
  const dcc_enc_box b = has_pixels(out->box) ? joined(out->box, drawn) : drawn;
  if (!same(b, out->box)) {
    ++*grown;
    out->box = b;
    out->xoffset = b.xmin;
    out->yoffset = out->bottom_up ? b.ymin : b.ymax;
  }
  return true;
}

}  // namespace

bool ase_pack_input(const ase_animation &animation, pack_file_input *in, int *boxes_grown, std::string *error) {
  *in = pack_file_input();
  *boxes_grown = 0;
  const dcc_enc_file_header writer;  // a sprite without facts gets the writer's own header, as new frames do
  in->file_signature = writer.file_signature;
  in->version = writer.version;
  in->tag = writer.tag;
  in->final_dc6_size = writer.final_dc6_size;
  if (animation.has_facts) {
    in->file_signature = animation.facts.file_signature;
    in->version = animation.facts.version;
    in->tag = animation.facts.tag;
    in->final_dc6_size = animation.facts.final_dc6_size;
    if (animation.directions.empty()) in->frames_per_dir = animation.facts.frames_per_dir;
  }
  int64_t pixels = 0;
  for (size_t d = 0; d < animation.directions.size(); ++d) {
    const ase_read_direction &rd = animation.directions[d];
    pack_direction_input dir;
    if (rd.has_facts) {
      dir.compression_flag = static_cast<int>(rd.facts.compression_flag);
      dir.outsize_coded = rd.facts.outsize_coded;
      for (int i = 0; i < DCC_NB_FRAME_FIELDS; ++i) dir.width_codes[i] = rd.facts.width_codes[i];
    }
    // Frames without facts and without pixels wait for the others' union.
    std::vector<bool> placed(rd.frames.size(), true);
    std::vector<dcc_enc_box> boxes;
    for (size_t f = 0; f < rd.frames.size(); ++f) {
      pack_frame_facts facts;
      if (!frame_facts(rd.frames[f], static_cast<int>(d), static_cast<int>(f), &facts, boxes_grown, error))
        return false;
      dcc_enc_box drawn;
      placed[f] = rd.frames[f].has_facts || drawn_box(rd.frames[f].picture, &drawn);
      if (placed[f]) boxes.push_back(facts.box);
      dir.frames.push_back(std::move(facts));
    }
    dcc_enc_box corner;
    if (!boxes.empty() && !dcc_enc_direction_box(boxes, &corner)) {
      *error = "direction " + std::to_string(d) + ": its frame boxes span more than 32-bit sizes hold";
      return false;
    }
    for (size_t f = 0; f < rd.frames.size(); ++f)
      if (!placed[f]) {
        pack_frame_facts &facts = dir.frames[f];
        facts.box = {corner.xmin, corner.ymin, corner.xmin - 1, corner.ymin - 1, 0, 0};
        if (boxes.empty()) facts.box = {0, 0, -1, -1, 0, 0};
        facts.xoffset = facts.box.xmin;
        facts.yoffset = facts.box.ymax;
      }
    boxes.clear();
    for (const pack_frame_facts &facts : dir.frames) boxes.push_back(facts.box);
    if (!dcc_enc_direction_box(boxes, &dir.box)) {
      *error = "direction " + std::to_string(d) + ": its frame boxes span more than 32-bit sizes hold";
      return false;
    }
    if (has_pixels(dir.box)) {
      int64_t one;
      if (!dcc_size_product(dir.box.width, dir.box.height, DCC_MEMORY_CAP, &one) ||
          !dcc_size_product(one, static_cast<int64_t>(rd.frames.size()), DCC_MEMORY_CAP, &one) ||
          (pixels += one) > DCC_MEMORY_CAP) {
        *error = "direction " + std::to_string(d) + ": frames of " + std::to_string(dir.box.width) + " x " +
                 std::to_string(dir.box.height) + " pixels; the file's frames would hold more than " +
                 std::to_string(DCC_MEMORY_CAP) + " bytes";
        return false;
      }
      for (const ase_read_frame &fr : rd.frames) {
        std::vector<uint8_t> image(static_cast<size_t>(dir.box.width) * static_cast<size_t>(dir.box.height), 0);
        const ase_picture &p = fr.picture;
        const int64_t x0 = std::max<int64_t>(p.x, dir.box.xmin), x1 = std::min<int64_t>(int64_t{p.x} + p.width, int64_t{dir.box.xmax} + 1);
        const int64_t y0 = std::max<int64_t>(p.y, dir.box.ymin), y1 = std::min<int64_t>(int64_t{p.y} + p.height, int64_t{dir.box.ymax} + 1);
        for (int64_t y = y0; y < y1 && x0 < x1; ++y)
          std::copy_n(p.pixels.data() + (y - p.y) * p.width + (x0 - p.x), x1 - x0,
                      image.data() + (y - dir.box.ymin) * dir.box.width + (x0 - dir.box.xmin));
        dir.images.push_back(std::move(image));
      }
    }
    in->directions.push_back(std::move(dir));
  }
  return true;
}

namespace {

// The sprite read as `animation`, named `path` in messages; `folder` is
// where a palette file to compare its palette with may be, "" for none.
bool packed(const ase_animation &animation, const std::string &path, const std::string &folder,
            const pack_options &options, const std::string &output, std::vector<uint8_t> *dcc,
            pack_summary *summary, std::vector<std::string> *notes, std::string *error) {
  pack_file_input in;
  int grown = 0;
  if (!ase_pack_input(animation, &in, &grown, error)) {
    *error = path + ": " + *error;
    return false;
  }
  if (!animation.untagged_frames.empty())
    notes->push_back(path + ": " + std::to_string(animation.untagged_frames.size()) +
                     " frames in no tag, not packed (the first: frame " +
                     std::to_string(animation.untagged_frames.front()) + ")");
  palette8 beside;
  std::string ignored;
  if (!folder.empty() && read_folder_palette(folder, &beside, &ignored) && beside != animation.palette)
    notes->push_back(path + ": its palette is not " + folder + "/" + DCC_PALETTE_FILE_NAME +
                     "'s; the indexes are packed as they are, and the palette file is not changed");
  pack_options o = options;
  o.smallest = options.smallest || !animation.has_facts;
  pack_error refused;
  if (!pack_file(in, animation.palette, o, dcc, summary, &refused)) {
    const auto place = [&](const pack_error &e) {
      if (e.direction < 0) return std::string();
      const ase_read_direction &d = animation.directions[static_cast<size_t>(e.direction)];
      std::string p = "direction " + std::to_string(e.direction) + " (tag \"" + d.tag + "\")";
      if (e.frame >= 0 && static_cast<size_t>(e.frame) < d.frames.size())
        p += ", frame " + std::to_string(e.frame) + " (sprite frame " +
             std::to_string(d.frames[static_cast<size_t>(e.frame)].sprite_frame) + ")";
      return p + ": ";
    };
    switch (refused.fault) {
      case pack_fault::colours:
        *error = path + ": " + place(refused) + refused.text + " (--exact)";
        break;
      case pack_fault::memory:
      case pack_fault::loader:
        *error = path + ": " + refused.text;
        break;
      case pack_fault::input:
      case pack_fault::writer:
        *error = output + ": the writer refuses " + (refused.direction < 0 ? "the animation: " : place(refused)) +
                 refused.text;
        break;
    }
    return false;
  }
  summary->boxes_grown += grown;
  summary->nearest_pixels = animation.nearest_pixels;
  return true;
}

}  // namespace

bool ase_pack_sprite(const std::string &path, const pack_options &options, const std::string &output,
                     std::vector<uint8_t> *dcc, pack_summary *summary, std::vector<std::string> *notes,
                     std::string *error, palette8 *palette) {
  *summary = pack_summary();
  notes->clear();
  try {
    ase_animation animation;
    if (!ase_read_sprite_file(path, &animation, error)) return false;
    if (palette) *palette = animation.palette;
    // The palette file beside the sprite, when there is one.
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    return packed(animation, path, folder, options, output, dcc, summary, notes, error);
  } catch (const std::bad_alloc &) {
    *error = path + ": out of memory reading the sprite";
    return false;
  }
}

bool ase_pack_sprite_bytes(const uint8_t *data, size_t size, const std::string &name, const pack_options &options,
                           std::vector<uint8_t> *dcc, pack_summary *summary, std::vector<std::string> *notes,
                           std::string *error, palette8 *palette) {
  *summary = pack_summary();
  notes->clear();
  try {
    ase_animation animation;
    if (!ase_read_sprite(data, size, &animation, error)) {
      *error = name + ": " + *error;
      return false;
    }
    if (palette) *palette = animation.palette;
    return packed(animation, name, "", options, name, dcc, summary, notes, error);
  } catch (const std::bad_alloc &) {
    *error = name + ": out of memory reading the sprite";
    return false;
  }
}
