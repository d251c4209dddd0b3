// An .aseprite sprite read back as frames of palette indexes with the facts
// it carries (see aseprite_sprite.h).
#include <algorithm>
#include <unordered_map>

#include "aseprite_document.h"
#include "aseprite_facts.h"
#include "aseprite_sprite.h"
#include "dcc_format.h"
#include "input_file.h"

namespace {

std::string layer_text(const ase_document &doc, size_t l) {
  return "layer " + std::to_string(l) + " (\"" + doc.layers[l].name + "\")";
}

// The group of each layer (-1 for none): the last layer before it whose
// child level is one less.
std::vector<int64_t> layer_groups(const ase_document &doc) {
  std::vector<int64_t> group(doc.layers.size(), -1);
  std::vector<int64_t> open;  // by child level: the last layer read at that level
  for (size_t l = 0; l < doc.layers.size(); ++l) {
    const size_t level = doc.layers[l].child_level;
    if (level > 0 && level <= open.size()) group[l] = open[level - 1];
    if (level > 0 && level > open.size()) group[l] = -2;  // a level with no group above: not shown
    open.resize(level + 1, -2);
    open[level] = static_cast<int64_t>(l);
  }
  return group;
}

// Which layers the editor shows: a layer is shown when it and every group
// above it are visible.
std::vector<bool> shown_layers(const ase_document &doc, const std::vector<int64_t> &group) {
  std::vector<bool> shown(doc.layers.size());
  for (size_t l = 0; l < doc.layers.size(); ++l) {
    const bool visible = (doc.layers[l].flags & ASE_LAYER_VISIBLE) != 0;
    const int64_t g = group[l];
    const bool in_shown_group = g == -1 || (g >= 0 && doc.layers[static_cast<size_t>(g)].type == ASE_LAYER_GROUP &&
                                            shown[static_cast<size_t>(g)]);
    shown[l] = visible && in_shown_group;
  }
  return shown;
}

// Colours to palette indexes 1 to 255 as a PNG frame image's are matched: the
// lowest index of exactly the colour, else the nearest (squared RGB distance,
// the lowest index on a tie).
class colour_matcher {
 public:
  explicit colour_matcher(const palette8 &palette) : palette_(palette) {
    for (int i = 255; i >= 1; --i) exact_[key(palette[i])] = static_cast<uint8_t>(i);
  }
  uint8_t index(uint8_t r, uint8_t g, uint8_t b, int64_t *nearest) {
    const uint32_t k = uint32_t{r} << 16 | uint32_t{g} << 8 | b;
    auto found = exact_.find(k);
    if (found != exact_.end()) return found->second;
    ++*nearest;
    auto cached = nearest_.find(k);
    if (cached != nearest_.end()) return cached->second;
    uint8_t best = 1;
    int32_t best_d = -1;
    for (int i = 1; i < 256; ++i) {
      const int32_t dr = r - palette_[i].r, dg = g - palette_[i].g, db = b - palette_[i].b;
      const int32_t d = dr * dr + dg * dg + db * db;
      if (best_d < 0 || d < best_d) best_d = d, best = static_cast<uint8_t>(i);
    }
    nearest_[k] = best;
    return best;
  }

 private:
  static uint32_t key(rgb8 c) { return uint32_t{c.r} << 16 | uint32_t{c.g} << 8 | c.b; }
  const palette8 &palette_;
  std::unordered_map<uint32_t, uint8_t> exact_, nearest_;
};

struct placed_cel {
  size_t layer;
  const ase_cel *cel;  // the one with the pixels (a linked cel's target)
  int16_t z_index;
};

class sprite_reader {
 public:
  sprite_reader(const ase_document &doc, ase_animation *out, std::string *error)
      : doc_(doc),
        out_(out),
        error_(error),
        group_(layer_groups(doc)),
        shown_(shown_layers(doc, group_)),
        matcher_(out->palette) {}

  bool read() {
    if (doc_.depth == ASE_DEPTH_INDEXED && doc_.transparent_index != 0)
      return fail("the transparent index is " + std::to_string(doc_.transparent_index) +
                  "; kovrast's frames take index 0 as the background");
    if (!doc_.has_palette) return fail("the sprite has no palette");
    out_->rgb = doc_.depth == ASE_DEPTH_RGBA;
    origin();
    if (!resolve_links()) return false;
    if (doc_.has_text && is_ase_facts(doc_.text)) {
      std::string why;
      if (!parse_ase_file_facts(doc_.text, &out_->facts, &why)) return fail("the sprite's user data: " + why);
      out_->has_facts = true;
    }
    return directions();
  }

 private:
  bool fail(const std::string &what) {
    *error_ = what;
    return false;
  }

  // The canvas point of sprite coordinates (0, 0): the "origin" slice's first
  // key, plus its pivot; else the canvas's top left.
  void origin() {
    for (const ase_slice &s : doc_.slices) {
      if (s.name != "origin" || s.keys.empty()) continue;
      const ase_slice_key &k = s.keys.front();
      ox_ = int64_t{k.x} + ((s.flags & ASE_SLICE_PIVOT) ? k.pivot_x : 0);
      oy_ = int64_t{k.y} + ((s.flags & ASE_SLICE_PIVOT) ? k.pivot_y : 0);
      return;
    }
  }

  // Whether a cel of layer l in frame f is drawn as it is: the layer, and
  // its groups where the header says that theirs count, of normal blend mode
  // and full opacity (where the header says that opacities count).
  bool drawable(size_t f, size_t l) {
    for (int64_t at = static_cast<int64_t>(l); at >= 0; at = group_[static_cast<size_t>(at)]) {
      const ase_layer &layer = doc_.layers[static_cast<size_t>(at)];
      if (layer.type == ASE_LAYER_GROUP && !(doc_.flags & ASE_FLAG_GROUP_OPACITY)) continue;
      const std::string where = "frame " + std::to_string(f) + ", " + layer_text(doc_, static_cast<size_t>(at));
      if (layer.blend_mode != 0)
        return fail(where + ": blend mode " + std::to_string(layer.blend_mode) +
                    ", not normal; indexed frames cannot hold a blend");
      if ((doc_.flags & ASE_FLAG_LAYER_OPACITY) && layer.opacity != 255)
        return fail(where + ": an opacity of " + std::to_string(layer.opacity) +
                    ", below 255; indexed frames cannot hold a blend");
    }
    return true;
  }

  // For every frame, the cel that each of its cels shows, by layer: a linked
  // cel's is the one its frame (an earlier one) shows on that layer, so one
  // pass in frame order follows every chain of links.
  bool resolve_links() {
    shows_.resize(doc_.frames.size());
    order_.resize(doc_.frames.size());
    for (size_t f = 0; f < doc_.frames.size(); ++f)
      for (const ase_cel &c : doc_.frames[f].cels) {
        const ase_cel *shown = &c;
        if (c.type == ASE_CEL_LINKED) {
          const auto found = shows_[c.link].find(c.layer);
          if (found == shows_[c.link].end())
            return fail("frame " + std::to_string(f) + ": the cel of " + layer_text(doc_, c.layer) +
                        " links to frame " + std::to_string(c.link) +
                        ", which has no cel on that layer (the file is damaged)");
          shown = found->second;
        }
        if (shows_[f].emplace(c.layer, shown).second)  // the first cel of a layer counts
          order_[f].push_back({c.layer, shown, c.z_index});
      }
    return true;
  }

  bool frame_of(size_t f, ase_read_frame *out) {
    out->sprite_frame = static_cast<int>(f);
    std::vector<placed_cel> cels;
    for (const placed_cel &p : order_[f]) {
      const ase_cel *shown = p.cel;
      // The facts travel with the cel, whatever layer it is on and whether it is shown.
      if (!out->has_facts && shown->has_text && is_ase_facts(shown->text)) {
        std::string why;
        if (!parse_ase_frame_facts(shown->text, &out->facts, &out->optional_bytes, &why))
          return fail("frame " + std::to_string(f) + ", the cel of " + layer_text(doc_, p.layer) +
                      ": its user data: " + why);
        out->has_facts = true;
      }
      if (!shown_[p.layer] || doc_.layers[p.layer].type != ASE_LAYER_IMAGE) continue;
      if (!drawable(f, p.layer)) return false;
      if (shown->opacity != 255)
        return fail("frame " + std::to_string(f) + ", " + layer_text(doc_, p.layer) + ": a cel of opacity " +
                    std::to_string(shown->opacity) + ", below 255; indexed frames cannot hold a blend");
      cels.push_back(p);
    }
    // The editor's order, from the back: layer index plus z-index, then z-index.
    std::stable_sort(cels.begin(), cels.end(), [](const placed_cel &a, const placed_cel &b) {
      const int64_t oa = int64_t(a.layer) + a.z_index, ob = int64_t(b.layer) + b.z_index;
      return oa < ob || (oa == ob && a.z_index < b.z_index);
    });
    // The region: the cels' union clipped to the canvas.
    int64_t x0 = doc_.width, y0 = doc_.height, x1 = 0, y1 = 0;
    for (const placed_cel &p : cels) {
      x0 = std::min<int64_t>(x0, std::max<int64_t>(p.cel->x, 0));
      y0 = std::min<int64_t>(y0, std::max<int64_t>(p.cel->y, 0));
      x1 = std::max<int64_t>(x1, std::min<int64_t>(int64_t{p.cel->x} + p.cel->width, doc_.width));
      y1 = std::max<int64_t>(y1, std::min<int64_t>(int64_t{p.cel->y} + p.cel->height, doc_.height));
    }
    ase_picture &pic = out->picture;
    if (x1 <= x0 || y1 <= y0) {
      pic.x = static_cast<int32_t>(-ox_), pic.y = static_cast<int32_t>(-oy_);
      return true;
    }
    const int64_t sx = x0 - ox_, sy = y0 - oy_;
    if (sx < INT32_MIN || sy < INT32_MIN || sx + (x1 - x0) - 1 > INT32_MAX || sy + (y1 - y0) - 1 > INT32_MAX)
      return fail("frame " + std::to_string(f) + ": the origin slice puts its pixels past 32-bit sprite coordinates");
    pic.x = static_cast<int32_t>(sx), pic.y = static_cast<int32_t>(sy);
    pic.width = static_cast<int32_t>(x1 - x0), pic.height = static_cast<int32_t>(y1 - y0);
    pixels_ += int64_t{pic.width} * pic.height;
    if (pixels_ > ASE_MAX_CEL_BYTES)
      return fail("frame " + std::to_string(f) + ": the flattened frames would hold more than " +
                  std::to_string(ASE_MAX_CEL_BYTES) + " pixels");
    pic.pixels.assign(static_cast<size_t>(pic.width) * static_cast<size_t>(pic.height), 0);
    const int bpp = doc_.depth / 8;
    for (const placed_cel &p : cels) {
      const ase_cel &c = *p.cel;
      const int64_t cx0 = std::max<int64_t>(c.x, x0), cx1 = std::min<int64_t>(int64_t{c.x} + c.width, x1);
      const int64_t cy0 = std::max<int64_t>(c.y, y0), cy1 = std::min<int64_t>(int64_t{c.y} + c.height, y1);
      for (int64_t y = cy0; y < cy1; ++y) {
        const uint8_t *src = c.pixels.data() + ((y - c.y) * c.width + (cx0 - c.x)) * bpp;
        uint8_t *dst = pic.pixels.data() + (y - y0) * pic.width + (cx0 - x0);
        if (bpp == 1) {
          for (int64_t x = cx0; x < cx1; ++x, ++src, ++dst)
            if (*src != 0) *dst = *src;
        } else {
          for (int64_t x = cx0; x < cx1; ++x, src += 4, ++dst)
            if (src[3] != 0) *dst = matcher_.index(src[0], src[1], src[2], &out_->nearest_pixels);
        }
      }
    }
    return true;
  }

  bool directions() {
    const size_t frames = doc_.frames.size();
    std::vector<ase_tag> tags = doc_.tags;
    if (tags.empty()) {
      ase_tag all;
      all.from = 0, all.to = static_cast<uint16_t>(frames - 1);
      tags.push_back(all);
    }
    std::vector<bool> tagged(frames);
    for (const ase_tag &t : tags) {
      if (t.from > t.to || t.to >= frames)
        return fail("tag \"" + t.name + "\" runs from frame " + std::to_string(t.from) + " to " +
                    std::to_string(t.to) + " of " + std::to_string(frames) + " (the file is damaged)");
      for (size_t f = t.from; f <= t.to; ++f) tagged[f] = true;
    }
    if (tags.size() > static_cast<size_t>(DCC_MAX_DIRECTIONS))
      return fail(std::to_string(tags.size()) + " tags: a DCC file holds at most " +
                  std::to_string(DCC_MAX_DIRECTIONS) + " directions, one a tag");
    for (const ase_tag &t : tags)
      if (t.to - t.from + 1 > DCC_MAX_FRAMES)
        return fail((doc_.tags.empty() ? std::string("a sprite without tags") : "tag \"" + t.name + "\"") +
                    " of " + std::to_string(t.to - t.from + 1) + " frames: a direction holds at most " +
                    std::to_string(DCC_MAX_FRAMES));
    for (const ase_tag &t : tags)
      if (t.to - t.from != tags.front().to - tags.front().from) {
        std::string lengths;
        for (const ase_tag &u : tags)
          lengths += (lengths.empty() ? "" : ", ") + ("\"" + u.name + "\" ") + std::to_string(u.to - u.from + 1);
        return fail("tags of different lengths (" + lengths +
                    " frames): every direction holds the same number of frames");
      }
    for (size_t f = 0; f < frames; ++f)
      if (!tagged[f]) out_->untagged_frames.push_back(static_cast<int>(f));
    // Each sprite frame flattened once, however many tags hold it.
    std::vector<ase_read_frame> flat(frames);
    for (size_t f = 0; f < frames; ++f)
      if (tagged[f] && !frame_of(f, &flat[f])) return false;
    std::vector<int> uses(frames);
    for (const ase_tag &t : tags)
      for (size_t f = t.from; f <= t.to; ++f) ++uses[f];
    for (const ase_tag &t : tags) {
      ase_read_direction dir;
      dir.tag = t.name;
      if (t.has_text && is_ase_facts(t.text)) {
        std::string why;
        if (!parse_ase_direction_facts(t.text, &dir.facts, &why))
          return fail("tag \"" + t.name + "\": its user data: " + why);
        dir.has_facts = true;
      }
      for (size_t f = t.from; f <= t.to; ++f) dir.frames.push_back(--uses[f] == 0 ? std::move(flat[f]) : flat[f]);
      out_->directions.push_back(std::move(dir));
    }
    if (out_->has_facts && out_->facts.directions == 0 && doc_.tags.empty()) out_->directions.clear();
    return true;
  }

  const ase_document &doc_;
  ase_animation *out_;
  std::string *error_;
  std::vector<int64_t> group_;
  std::vector<bool> shown_;
  colour_matcher matcher_;
  // By frame: the cel each layer shows, and the frame's cels in file order (the z-index their own).
  std::vector<std::unordered_map<size_t, const ase_cel *>> shows_;
  std::vector<std::vector<placed_cel>> order_;
  int64_t ox_ = 0, oy_ = 0;
  int64_t pixels_ = 0;
};

}  // namespace

bool ase_read_sprite(const uint8_t *data, size_t size, ase_animation *animation, std::string *error) {
  *animation = ase_animation();
  ase_document doc;
  if (!ase_read_document(data, size, &doc, error)) return false;
  for (size_t i = 0; i < doc.palette.size() && i < animation->palette.size(); ++i)
    animation->palette[i] = {doc.palette[i].r, doc.palette[i].g, doc.palette[i].b};
  sprite_reader reader(doc, animation, error);
  return reader.read();
}

bool ase_is_sprite_file(const std::string &path) {
  std::vector<uint8_t> head;
  std::string reason;
  return read_input_head(path, 6, &head, &reason) == input_status::ok && ase_has_magic(head.data(), head.size());
}

bool ase_read_sprite_file(const std::string &path, ase_animation *animation, std::string *error) {
  std::vector<uint8_t> bytes;
  std::string reason;
  if (read_input_file(path, ASE_MAX_FILE_BYTES, &bytes, &reason) != input_status::ok) {
    *error = path + ": " + reason;
    return false;
  }
  if (!ase_read_sprite(bytes.data(), bytes.size(), animation, &reason)) {
    *error = path + ": " + reason;
    return false;
  }
  return true;
}
