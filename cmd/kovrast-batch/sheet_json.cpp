#include "sheet_json.h"

#include "dcc_output_names.h"
#include "json_text.h"

namespace {

std::string frame_key(int direction, int frame) { return dcc_frame_image_stem(direction, frame); }

std::string direction_key(int direction) {
  const std::string frame = frame_key(direction, 0);
  return frame.substr(0, frame.find('-'));
}

std::string size_object(int64_t w, int64_t h) {
  return "{\"w\": " + json_number(w) + ", \"h\": " + json_number(h) + "}";
}

std::string rect_object(int64_t x, int64_t y, int64_t w, int64_t h) {
  return "{\"x\": " + json_number(x) + ", \"y\": " + json_number(y) + ", \"w\": " + json_number(w) +
         ", \"h\": " + json_number(h) + "}";
}

}  // namespace

std::string sheet_json(const sheet_layout &layout, const std::vector<std::vector<bool>> &present,
                       const std::vector<report_box> &boxes, int duration_ms) {
  std::string frames, animations, tags;
  int64_t count = 0;
  for (size_t d = 0; d < present.size(); ++d) {
    const int dir = static_cast<int>(d);
    const report_box box = d < boxes.size() ? boxes[d] : report_box();
    const int64_t from = count;
    std::string names;
    for (size_t f = 0; f < present[d].size(); ++f) {
      if (!present[d][f] || !box.has_pixels()) continue;
      const std::string key = json_string(frame_key(dir, static_cast<int>(f)));
      frames += std::string(count ? ",\n" : "") + "    " + key + ": {\"frame\": " +
                rect_object(layout.x(static_cast<int32_t>(f)), layout.y(dir), box.width, box.height) +
                ", \"rotated\": false, \"trimmed\": false, \"spriteSourceSize\": " +
                rect_object(0, 0, box.width, box.height) + ", \"sourceSize\": " + size_object(box.width, box.height) +
                ", \"duration\": " + json_number(int64_t{duration_ms}) + ", \"anchor\": {\"x\": " +
                json_number(-static_cast<double>(box.xmin) / static_cast<double>(box.width)) +
                ", \"y\": " + json_number(-static_cast<double>(box.ymin) / static_cast<double>(box.height)) + "}}";
      names += std::string(names.empty() ? "" : ", ") + key;
      ++count;
    }
    const std::string name = json_string(direction_key(dir));
    animations += std::string(d ? ",\n" : "") + "    " + name + ": [" + names + "]";
    tags += std::string(d ? ",\n" : "") + "      {\"name\": " + name + ", \"from\": " + json_number(from) +
            ", \"to\": " + json_number(count - 1) + ", \"direction\": \"forward\"}";
  }
  std::string text = "{\n  \"frames\": {\n";
  text += frames + (frames.empty() ? "" : "\n") + "  },\n  \"animations\": {\n";
  text += animations + (animations.empty() ? "" : "\n") + "  },\n";
  text += "  \"meta\": {\n    \"app\": \"kovrast-batch\",\n    \"version\": " + json_string(KOVRAST_VERSION) +
          ",\n    \"image\": " + json_string(SHEET_IMAGE_NAME) + ",\n    \"format\": \"RGBA8888\",\n    \"size\": " +
          size_object(layout.width(), layout.height()) + ",\n    \"scale\": \"1\",\n    \"frameTags\": [\n";
  text += tags + (tags.empty() ? "" : "\n") + "    ]\n  }\n}\n";
  return text;
}
