// The page's sheet.png and sheet.json: the frames of a file decoded through
// the library's front door, laid out and described by the same sources as
// kovrast-batch's sheet (sprite_sheet.h, sheet_json.h), so that the page's
// export is the batch's.
//
// kovrast_web_sheet returns one malloc'd block (free with kovrast_free):
//   int32 width, int32 height, int32 json_bytes, then width x height palette
//   indexes (the sheet, rows top first), then the JSON text (not NUL-ended).
// NULL when the file has no frame with pixels, or the sheet would hold more
// than kovrast-batch writes, or memory runs out.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "dcc_output_names.h"
#include "kovrast.h"
#include "dcc_geometry.h"
#include "sheet_json.h"
#include "sheet_layout.h"
#include "sprite_sheet.h"

// What kovrast-batch holds at most for a sheet (cmd/kovrast-batch/exports.h).
#include "exports.h"

extern "C" {

__attribute__((used)) uint8_t *kovrast_web_sheet(const kovrast_file *file, const uint8_t *rgb, int delay_ms) {
  try {
    palette8 palette;
    for (int i = 0; i < 256; ++i) palette[i] = {rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]};
    const int directions = kovrast_directions(file), frames = kovrast_frames_per_direction(file);
    // As kovrast-batch reads them back: a frame image for each frame of a
    // direction whose box has pixels, none for the others.
    std::vector<std::vector<indexed_image>> images(static_cast<size_t>(directions));
    std::vector<dcc_box_rec> boxes;
    int64_t held = 0;
    for (int d = 0; d < directions; ++d) {
      const kovrast_box box = kovrast_direction_box(file, d);
      boxes.push_back({box.x, box.y, dcc_wrap(int64_t{box.x} + box.width - 1), dcc_wrap(int64_t{box.y} + box.height - 1),
                       box.width, box.height});
      if (box.width <= 0 || box.height <= 0) continue;
      held += int64_t{box.width} * box.height * frames;
      if (held > EXPORT_MAX_FRAME_PIXELS) return nullptr;
      images[static_cast<size_t>(d)].resize(static_cast<size_t>(frames));
      for (int f = 0; f < frames; ++f) {
        indexed_image frame(box.width, box.height);
        if (kovrast_frame_pixels(file, d, f, frame.pixels.data(), static_cast<size_t>(box.width)) != 0) return nullptr;
        images[static_cast<size_t>(d)][static_cast<size_t>(f)] = std::move(frame);
      }
    }
    const sheet_spacing spacing;  // kovrast-batch's default
    const packed_sheet layout = pack_sheet(trim_frames(images), spacing);
    if (layout.empty() || layout.width * layout.height > EXPORT_MAX_SHEET_PIXELS) return nullptr;
    const indexed_image sheet = compose_packed_sheet(images, layout, spacing);
    const std::string json = sheet_json(layout, boxes, delay_ms);

    const size_t pixels = sheet.pixels.size();
    uint8_t *block = static_cast<uint8_t *>(std::malloc(12 + pixels + json.size()));
    if (!block) return nullptr;
    const int32_t head[3] = {sheet.width, sheet.height, static_cast<int32_t>(json.size())};
    std::memcpy(block, head, sizeof head);
    std::memcpy(block + 12, sheet.pixels.data(), pixels);
    std::memcpy(block + 12 + pixels, json.data(), json.size());
    return block;
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
}

}  // extern "C"
