// sheet.json: where each frame of sheet.png lies, in the JSON-hash layout
// that TexturePacker writes and game engines read (PixiJS, Phaser and
// others), with the animations by direction and Aseprite's frame tags:
//
//   frames      "dDD-fFFF" (the frame image's name without extension) ->
//               frame {x, y, w, h}: the frame's cell in the sheet, the box
//               of its non-zero pixels; rotated false; trimmed: whether that
//               box is smaller than the frame; spriteSourceSize {x, y, w, h}:
//               the box's place in the frame; sourceSize {w, h}: the frame,
//               the direction box; duration (ms); anchor {x, y}: where the
//               sprite's origin lies in the direction box, as fractions of
//               its size (-xmin / width, -ymin / height; outside 0 to 1 when
//               the origin lies outside the box)
//   animations  "dDD" -> the names of its frames in order
//   meta        app, version, image "sheet.png", format "RGBA8888", size
//               {w, h}, scale "1", frameTags [{name "dDD", from, to,
//               direction "forward"}]: from and to count frames in the order
//               of `frames`. A direction without pixels has a tag and no
//               frames: its `to` is then `from` - 1.
//
// sheet-aseprite.json: the same frames and meta, without `animations`, each
// frame under its place in that order ("0", "1", ...) instead of its image's
// name, as Aseprite writes its JSON with the item filename "{frame}". Readers
// of Aseprite's sheets find a tag's frames from `from` to `to` by those keys
// (Phaser's load.aseprite and anims.createFromAseprite); sheet.json's names
// would leave every tag without frames.
#ifndef KOVRAST_BATCH_SHEET_JSON_H
#define KOVRAST_BATCH_SHEET_JSON_H

#include <string>
#include <vector>

#include "output_names.h"
#include "dcc_geometry.h"
#include "sheet_layout.h"

// The frames of `layout`'s present cells (a direction without pixels has
// none); boxes[d]: direction d's box, for the anchors.
std::string sheet_json(const packed_sheet &layout, const std::vector<dcc_box_rec> &boxes, int duration_ms);
// Both files' texts at once: sheet.json's into *named, sheet-aseprite.json's
// into *placed.
void sheet_json_files(const packed_sheet &layout, const std::vector<dcc_box_rec> &boxes, int duration_ms,
                      std::string *named, std::string *placed);

#endif
