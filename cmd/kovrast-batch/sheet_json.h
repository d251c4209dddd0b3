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
//
// A sheet of several pages (sheet_layout.h) has one such JSON a page,
// sheet.json for sheet.png and sheet-N.json for sheet-N.png, each with the
// frames on its page, the animations and tags of the directions on it (the
// part on it of a direction that spans pages; a direction without pixels on
// the page where the one before it ended) and in meta, `image` its page's
// name and related_multi_packs the other pages' JSON names, as PixiJS's
// multipack reads them: loading any page loads them all. sheet-aseprite.json
// then holds every page's frames, each cell on its own page, under meta of
// the first page, and tags over every frame; sheet-multiatlas.json holds the
// same frames page by page in the layout of Phaser's multiatlas (textures
// [{image, format, size, scale, frames [{filename: the frame's place, ...
// the members above}]}], meta {app, version, frameTags}): Phaser's
// load.multiatlas of it, with sheet-aseprite.json put in the JSON cache
// under the same key, gives anims.createFromAseprite every tag. A sheet of
// one page has neither related_multi_packs nor sheet-multiatlas.json.
#ifndef KOVRAST_BATCH_SHEET_JSON_H
#define KOVRAST_BATCH_SHEET_JSON_H

#include <string>
#include <vector>

#include "output_names.h"
#include "dcc_geometry.h"
#include "sheet_layout.h"

// The texts of a sheet's JSON files, from the frames of `layout`'s present
// cells (a direction without pixels has none); boxes[d]: direction d's box,
// for the anchors.
struct sheet_json_texts {
  std::vector<std::string> pages;  // sheet.json, then sheet-1.json ...: one a page
  std::string aseprite;            // sheet-aseprite.json
  std::string multiatlas;          // sheet-multiatlas.json; empty for a sheet of one page
};
sheet_json_texts sheet_json_files(const packed_sheet &layout, const std::vector<dcc_box_rec> &boxes, int duration_ms);

#endif
