// The page's sheet: the frames of a file decoded through the library's front
// door, laid out and described by the same sources as kovrast-batch's sheet
// (sprite_sheet.h, sheet_json.h), so that the page's export is the batch's
// with the same --max-size: sheet.png and sheet.json, and where the frames
// need several pages sheet-1.png and sheet-1.json ...
//
// kovrast_web_sheet returns page `page` as one malloc'd block (free with
// kovrast_free):
//   int32 width, int32 height, int32 json_bytes, int32 pages (of the whole
//   sheet), then width x height palette indexes (the page, rows top first),
//   then its JSON text (not NUL-ended).
// NULL when the file has no frame with pixels, or no such page, or a frame
// does not fit in `max_size`, or a page would hold more than kovrast-batch
// writes, or memory runs out.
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

__attribute__((used)) uint8_t *kovrast_web_sheet(const kovrast_file *file, const uint8_t *rgb, int delay_ms,
                                                 int max_size, int page) {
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
    sheet_spacing spacing;  // kovrast-batch's default but for --max-size
    if (max_size < EXPORT_MIN_SHEET_SIZE || max_size > EXPORT_MAX_SHEET_SIZE) return nullptr;
    spacing.max_size = max_size;
    const packed_sheet layout = pack_sheet(trim_frames(images), spacing);
    if (page < 0 || static_cast<size_t>(page) >= layout.pages.size()) return nullptr;
    for (const sheet_page &p : layout.pages)
      if (p.width * p.height > EXPORT_MAX_SHEET_PIXELS) return nullptr;
    const indexed_image sheet = compose_packed_sheet(images, layout, spacing, page);
    const std::string json = sheet_json_files(layout, boxes, delay_ms).pages[static_cast<size_t>(page)];

    const size_t pixels = sheet.pixels.size();
    uint8_t *block = static_cast<uint8_t *>(std::malloc(16 + pixels + json.size()));
    if (!block) return nullptr;
    const int32_t head[4] = {sheet.width, sheet.height, static_cast<int32_t>(json.size()),
                             static_cast<int32_t>(layout.pages.size())};
    std::memcpy(block, head, sizeof head);
    std::memcpy(block + 16, sheet.pixels.data(), pixels);
    std::memcpy(block + 16 + pixels, json.data(), json.size());
    return block;
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
}

}  // extern "C"
