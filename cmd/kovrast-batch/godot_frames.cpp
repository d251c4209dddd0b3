/*
 * Turns the layout of a packed sheet into the text of a SpriteFrames resource, in one form for
 * Godot 3 and one for Godot 4. Both writers number the present cells first, then write the header,
 * the page images, an AtlasTexture for each numbered cell and last the animations, which refer
 * back to those numbers. Definitions and references read the same numbered list, so they can't
 * disagree.
 */
#include "godot_frames.h"

#include <cstdio>
#include <vector>

#include "dcc_output_names.h"
#include "output_names.h"

namespace {

// Cut from the stem of a frame image, so that an animation is called as its images are: "d03-f000"
// gives "d03". Frame 0 stands for any frame, since what follows the first '-' is dropped.
std::string direction_name(int direction) {
  const std::string frame = dcc_frame_image_stem(direction, 0);
  return frame.substr(0, frame.find('-'));
}

// A real as Godot writes one: always with a point ("10.0", "14.2857").
std::string real(double value) {
  char text[40];
  snprintf(text, sizeof text, "%.15g", value);
  std::string out = text;
  // 1000 / 100 prints as "10" and becomes "10.0"; text with a point or an exponent is left as it
  // is.
  if (out.find_first_of(".e") == std::string::npos) out += ".0";
  return out;
}

std::string rect2(int64_t x, int64_t y, int64_t w, int64_t h, bool spaced) {
  const std::string open = spaced ? "Rect2( " : "Rect2(", close = spaced ? " )" : ")";
  return open + std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(w) + ", " + std::to_string(h) +
         close;
}

// Points into the layout's own cells, so it holds only while the layout lives unchanged.
struct atlas_frame {
  int id;
  const sheet_cell *cell;
};

// The present cells by direction, numbered from 1 in order.
std::vector<std::vector<atlas_frame>> atlas_frames(const packed_sheet &layout, int *count) {
  std::vector<std::vector<atlas_frame>> out;
  *count = 0;
  for (const auto &cells : layout.cells) {
    // A direction without present cells still gets its empty list, because the writers take the
    // index in `out` for the direction. Ids run on across directions: 3 cells, then 2, get 1 to 3
    // and 4 to 5, and *count ends at 5.
    out.emplace_back();
    for (const sheet_cell &c : cells)
      if (c.present) out.back().push_back({++*count, &c});
  }
  return out;
}

// The sub_resource of one frame, `id` its id as the format writes it.
std::string atlas_texture(const sheet_cell &c, const std::string &id, const std::string &atlas, bool spaced) {
  std::string text = "[sub_resource type=\"AtlasTexture\" id=" + id + "]\n";
  text += "atlas = " + atlas + "\n";
  text += "region = " + rect2(c.x, c.y, c.width, c.height, spaced) + "\n";
  // The last two numbers are what the cell lacks of the frame: a 30x20 cell at left 4, top 6 of a
  // 40x50 frame gives 4, 6, 10, 30.
  if (c.trimmed())
    text += "margin = " + rect2(c.left, c.top, c.frame_width - c.width, c.frame_height - c.height, spaced) + "\n";
  return text + "\n";
}

}  // namespace

std::string godot3_sprite_frames(const packed_sheet &layout, int duration_ms) {
  int count = 0;
  const auto frames = atlas_frames(layout, &count);
  const std::string steps = std::to_string(count + layout.pages.size() + 1);  // the frames, the pages, the resource
  std::string text = "[gd_resource type=\"SpriteFrames\" load_steps=" + steps + " format=2]\n\n";
  for (size_t p = 0; p < layout.pages.size(); ++p)
    text += "[ext_resource path=\"" + dcc_sheet_page_name(static_cast<int>(p), "png") + "\" type=\"Texture\" id=" +
            std::to_string(p + 1) + "]\n\n";
  for (const auto &direction : frames)
    for (const atlas_frame &f : direction)
      text += atlas_texture(*f.cell, std::to_string(f.id), "ExtResource( " + std::to_string(f.cell->page + 1) + " )",
                            true);
  text += "[resource]\nanimations = [ ";
  for (size_t d = 0; d < frames.size(); ++d) {
    text += d ? ", {\n" : "{\n";
    text += "\"frames\": [ ";
    for (size_t i = 0; i < frames[d].size(); ++i)
      text += (i ? ", " : "") + std::string("SubResource( ") + std::to_string(frames[d][i].id) + " )";
    text += frames[d].empty() ? "],\n" : " ],\n";
    text += "\"loop\": true,\n";
    text += "\"name\": \"" + direction_name(static_cast<int>(d)) + "\",\n";
    // 1000.0 keeps the division real: 70 ms gives 14.2857142857143, not 14.
    text += "\"speed\": " + real(1000.0 / duration_ms) + "\n}";
  }
  return text + " ]\n";
}

std::string godot4_sprite_frames(const packed_sheet &layout, int duration_ms) {
  int count = 0;
  const auto frames = atlas_frames(layout, &count);
  const std::string steps = std::to_string(count + layout.pages.size() + 1);
  std::string text = "[gd_resource type=\"SpriteFrames\" load_steps=" + steps + " format=3]\n\n";
  for (size_t p = 0; p < layout.pages.size(); ++p)
    text += "[ext_resource type=\"Texture2D\" path=\"" + dcc_sheet_page_name(static_cast<int>(p), "png") +
            "\" id=\"" + std::to_string(p + 1) + "\"]\n\n";
  for (const auto &direction : frames)
    for (const atlas_frame &f : direction)
      text += atlas_texture(*f.cell, "\"AtlasTexture_" + std::to_string(f.id) + "\"",
                            "ExtResource(\"" + std::to_string(f.cell->page + 1) + "\")", false);
  text += "[resource]\nanimations = [";
  for (size_t d = 0; d < frames.size(); ++d) {
    text += d ? ", {\n" : "{\n";
    text += "\"frames\": [";
    for (size_t i = 0; i < frames[d].size(); ++i)
      text += (i ? ", {\n" : "{\n") + std::string("\"duration\": 1.0,\n\"texture\": SubResource(\"AtlasTexture_") +
              std::to_string(frames[d][i].id) + "\")\n}";
    text += "],\n";
    text += "\"loop\": true,\n";
    // The & makes the name a StringName literal in Godot 4's text.
    text += "\"name\": &\"" + direction_name(static_cast<int>(d)) + "\",\n";
    text += "\"speed\": " + real(1000.0 / duration_ms) + "\n}";
  }
  return text + "]\n";
}
