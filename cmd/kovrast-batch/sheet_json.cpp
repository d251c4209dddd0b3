#include "sheet_json.h"

#include <algorithm>
#include <utility>

#include "dcc_output_names.h"
#include "json_text.h"

namespace {

std::string frame_key(int direction, int frame) { return dcc_frame_image_stem(direction, frame); }

// Cuts the key of frame 0 at its first dash, so "d03-f000" gives "d03" and the direction's
// spelling follows the image names.
std::string direction_key(int direction) {
  const std::string frame = frame_key(direction, 0);
  return frame.substr(0, frame.find('-'));
}

json size_object(int64_t w, int64_t h) { return {{"w", w}, {"h", h}}; }

json rect_object(int64_t x, int64_t y, int64_t w, int64_t h) { return {{"x", x}, {"y", y}, {"w", w}, {"h", h}}; }

// A frame described, with the page it lies on.
struct described_frame {
  std::string key;
  int32_t page;
  json value;
};

// One page's frames (their places in the sheet's order), with its
// animations and tags.
struct page_frames {
  std::vector<size_t> frames;
  json animations = json::object(), tags = json::array();
};

// Every frame of the sheet in the order of the tags, each under its image's
// name; and by page, the frames, animations and tags of each page's JSON. A
// direction lies on the pages of its frames, one without frames on the page
// where the one before it ended.
struct sheet_frames {
  std::vector<described_frame> frames;
  std::vector<page_frames> pages;
  json tags = json::array();  // over every page, for the sheet's frames in order
};

sheet_frames describe_frames(const packed_sheet &layout, const std::vector<dcc_box_rec> &boxes, int duration_ms) {
  sheet_frames out;
  out.pages.resize(std::max<size_t>(layout.pages.size(), 1));
  int64_t count = 0;
  int32_t page = 0;
  for (size_t d = 0; d < layout.cells.size(); ++d) {
    const int dir = static_cast<int>(d);
    const dcc_box_rec box = d < boxes.size() ? boxes[d] : dcc_box_rec{};
    const int64_t from = count;
    const std::string name = direction_key(dir);
    std::vector<json> names(out.pages.size(), json::array());
    std::vector<int64_t> page_from(out.pages.size(), -1);
    for (size_t f = 0; f < layout.cells[d].size(); ++f) {
      const sheet_cell &c = layout.cells[d][f];
      if (!c.present || box.width <= 0 || box.height <= 0) continue;
      const std::string key = frame_key(dir, static_cast<int>(f));
      page = c.page;
      out.frames.push_back({key, page, json{
          {"frame", rect_object(c.x, c.y, c.width, c.height)},
          {"rotated", false},
          {"trimmed", c.trimmed()},
          {"spriteSourceSize", rect_object(c.left, c.top, c.width, c.height)},
          {"sourceSize", size_object(c.frame_width, c.frame_height)},
          {"duration", int64_t{duration_ms}},
          {"anchor",
           {{"x", -static_cast<double>(box.xmin) / static_cast<double>(box.width)},
            {"y", -static_cast<double>(box.ymin) / static_cast<double>(box.height)}}},
      }});
      page_frames &p = out.pages[static_cast<size_t>(page)];
      if (page_from[static_cast<size_t>(page)] < 0)
        page_from[static_cast<size_t>(page)] = static_cast<int64_t>(p.frames.size());
      p.frames.push_back(out.frames.size() - 1);
      names[static_cast<size_t>(page)].push_back(key);
      ++count;
    }
    out.tags.push_back({{"name", name}, {"from", from}, {"to", count - 1}, {"direction", "forward"}});
    for (size_t p = 0; p < out.pages.size(); ++p) {
      const bool here = page_from[p] >= 0 || (count == from && p == static_cast<size_t>(page));
      if (!here) continue;
      page_frames &on = out.pages[p];
      const int64_t first = page_from[p] >= 0 ? page_from[p] : static_cast<int64_t>(on.frames.size());
      on.animations[name] = std::move(names[p]);
      on.tags.push_back({{"name", name},
                         {"from", first},
                         {"to", static_cast<int64_t>(on.frames.size()) - 1},
                         {"direction", "forward"}});
    }
  }
  return out;
}

// The meta of page `page` (the whole sheet's first page for sheet-aseprite.json).
json meta_object(const packed_sheet &layout, int32_t page, json tags) {
  const sheet_page size = layout.pages.empty() ? sheet_page() : layout.pages[static_cast<size_t>(page)];
  json meta = {{"app", "kovrast-batch"},
               {"version", KOVRAST_VERSION},
               {"image", dcc_sheet_page_name(page, "png")},
               {"format", "RGBA8888"},
               {"size", size_object(size.width, size.height)},
               {"scale", "1"},
               {"frameTags", std::move(tags)}};
  return meta;
}

const json_breaks sheet_breaks = {"", "frames", "animations", "meta", "meta/frameTags", "meta/related_multi_packs"};
const json_breaks multiatlas_breaks = {"", "textures", "textures/[]", "textures/[]/frames", "meta",
                                       "meta/frameTags"};

// An object of members whose keys differ, in their order, without the search
// for an equal key that each insertion into an ordered_json makes (a sheet
// of thousands of frames would spend its time there).
json object_of(std::vector<std::pair<std::string, json>> members) {
  json::object_t object;
  object.reserve(members.size());
  for (auto &[key, value] : members) object.json::object_t::Container::emplace_back(std::move(key), std::move(value));
  return json(std::move(object));
}

}  // namespace

sheet_json_texts sheet_json_files(const packed_sheet &layout, const std::vector<dcc_box_rec> &boxes, int duration_ms) {
  sheet_frames described = describe_frames(layout, boxes, duration_ms);
  sheet_json_texts texts;
  const size_t pages = described.pages.size();

  // Keyed by place, from copies; with several pages, the same frames by page
  // for Phaser's multiatlas.
  std::vector<std::pair<std::string, json>> placed;
  std::vector<json> atlas_frames(pages, json::array());
  placed.reserve(described.frames.size());
  for (const described_frame &f : described.frames) {
    const std::string place = std::to_string(placed.size());
    placed.emplace_back(place, f.value);
    if (pages > 1) {
      json entry = {{"filename", place}};
      for (const auto &member : f.value.items()) entry[member.key()] = member.value();
      atlas_frames[static_cast<size_t>(f.page)].push_back(std::move(entry));
    }
  }
  texts.aseprite =
      json_text({{"frames", object_of(std::move(placed))}, {"meta", meta_object(layout, 0, described.tags)}},
                sheet_breaks) + "\n";
  if (pages > 1) {
    json textures = json::array();
    for (size_t p = 0; p < pages; ++p) {
      const sheet_page &size = layout.pages[p];
      textures.push_back({{"image", dcc_sheet_page_name(static_cast<int>(p), "png")},
                          {"format", "RGBA8888"},
                          {"size", size_object(size.width, size.height)},
                          {"scale", "1"},
                          {"frames", std::move(atlas_frames[p])}});
    }
    const json meta = {{"app", "kovrast-batch"}, {"version", KOVRAST_VERSION}, {"frameTags", described.tags}};
    const json atlas = {{"textures", std::move(textures)}, {"meta", meta}};
    texts.multiatlas = json_text(atlas, multiatlas_breaks) + "\n";
  }

  // Each page's own, by name; the frames themselves moved in.
  for (size_t p = 0; p < pages; ++p) {
    page_frames &on = described.pages[p];
    std::vector<std::pair<std::string, json>> frames;
    frames.reserve(on.frames.size());
    for (size_t i : on.frames) frames.emplace_back(described.frames[i].key, std::move(described.frames[i].value));
    json meta = meta_object(layout, static_cast<int32_t>(p), std::move(on.tags));
    if (pages > 1) {
      json others = json::array();
      for (size_t q = 0; q < pages; ++q)
        if (q != p) others.push_back(dcc_sheet_page_name(static_cast<int>(q), "json"));
      meta["related_multi_packs"] = std::move(others);
    }
    const json sheet = {
        {"frames", object_of(std::move(frames))},
        {"animations", std::move(on.animations)},
        {"meta", std::move(meta)},
    };
    texts.pages.push_back(json_text(sheet, sheet_breaks) + "\n");
  }
  return texts;
}
