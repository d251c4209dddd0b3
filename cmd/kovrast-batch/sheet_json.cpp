#include "sheet_json.h"

#include <utility>

#include "dcc_output_names.h"
#include "json_text.h"

namespace {

std::string frame_key(int direction, int frame) { return dcc_frame_image_stem(direction, frame); }

std::string direction_key(int direction) {
  const std::string frame = frame_key(direction, 0);
  return frame.substr(0, frame.find('-'));
}

json size_object(int64_t w, int64_t h) { return {{"w", w}, {"h", h}}; }

json rect_object(int64_t x, int64_t y, int64_t w, int64_t h) { return {{"x", x}, {"y", y}, {"w", w}, {"h", h}}; }

// The frames of the sheet in the order of their tags, each under its image's
// name, with the animations and tags that sheet.json holds.
struct sheet_frames {
  std::vector<std::pair<std::string, json>> frames;
  json animations = json::object(), tags = json::array();
};

sheet_frames describe_frames(const packed_sheet &layout, const std::vector<dcc_box_rec> &boxes, int duration_ms) {
  sheet_frames out;
  int64_t count = 0;
  for (size_t d = 0; d < layout.cells.size(); ++d) {
    const int dir = static_cast<int>(d);
    const dcc_box_rec box = d < boxes.size() ? boxes[d] : dcc_box_rec{};
    const int64_t from = count;
    json names = json::array();
    for (size_t f = 0; f < layout.cells[d].size(); ++f) {
      const sheet_cell &c = layout.cells[d][f];
      if (!c.present || box.width <= 0 || box.height <= 0) continue;
      const std::string key = frame_key(dir, static_cast<int>(f));
      out.frames.emplace_back(key, json{
          {"frame", rect_object(c.x, c.y, c.width, c.height)},
          {"rotated", false},
          {"trimmed", c.trimmed()},
          {"spriteSourceSize", rect_object(c.left, c.top, c.width, c.height)},
          {"sourceSize", size_object(c.frame_width, c.frame_height)},
          {"duration", int64_t{duration_ms}},
          {"anchor",
           {{"x", -static_cast<double>(box.xmin) / static_cast<double>(box.width)},
            {"y", -static_cast<double>(box.ymin) / static_cast<double>(box.height)}}},
      });
      names.push_back(key);
      ++count;
    }
    const std::string name = direction_key(dir);
    out.animations[name] = std::move(names);
    out.tags.push_back({{"name", name}, {"from", from}, {"to", count - 1}, {"direction", "forward"}});
  }
  return out;
}

json meta_object(const packed_sheet &layout, json tags) {
  return {{"app", "kovrast-batch"},
          {"version", KOVRAST_VERSION},
          {"image", SHEET_IMAGE_NAME},
          {"format", "RGBA8888"},
          {"size", size_object(layout.width, layout.height)},
          {"scale", "1"},
          {"frameTags", std::move(tags)}};
}

const json_breaks sheet_breaks = {"", "frames", "animations", "meta", "meta/frameTags"};

// An object of members whose keys differ, in their order, without the search
// for an equal key that each insertion into an ordered_json makes (a sheet
// of thousands of frames would spend its time there).
json object_of(std::vector<std::pair<std::string, json>> members) {
  json::object_t object;
  object.reserve(members.size());
  for (auto &[key, value] : members) object.json::object_t::Container::emplace_back(std::move(key), std::move(value));
  return json(std::move(object));
}

// sheet.json's text of `described`, its frames and animations moved out.
std::string named_text(const packed_sheet &layout, sheet_frames *described) {
  const json sheet = {
      {"frames", object_of(std::move(described->frames))},
      {"animations", std::move(described->animations)},
      {"meta", meta_object(layout, described->tags)},
  };
  return json_text(sheet, sheet_breaks) + "\n";
}

}  // namespace

std::string sheet_json(const packed_sheet &layout, const std::vector<dcc_box_rec> &boxes, int duration_ms) {
  sheet_frames described = describe_frames(layout, boxes, duration_ms);
  return named_text(layout, &described);
}

void sheet_json_files(const packed_sheet &layout, const std::vector<dcc_box_rec> &boxes, int duration_ms,
                      std::string *named, std::string *placed) {
  sheet_frames described = describe_frames(layout, boxes, duration_ms);
  // Keyed by place first, from copies; then sheet.json takes the frames themselves.
  std::vector<std::pair<std::string, json>> frames;
  frames.reserve(described.frames.size());
  for (const auto &[key, frame] : described.frames) frames.emplace_back(std::to_string(frames.size()), frame);
  const json sheet = {
      {"frames", object_of(std::move(frames))},
      {"meta", meta_object(layout, described.tags)},
  };
  *placed = json_text(sheet, sheet_breaks) + "\n";
  *named = named_text(layout, &described);
}
