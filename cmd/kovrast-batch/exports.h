// The exports of one converted file, made from its frames (held in memory by
// the child that converted it, or read back from the PCX images that a
// kovrast binary wrote into its output folder), with the 8-bit colours of the
// palette file (a PCX image carries them rounded to 6 bits) and index 0
// transparent:
//
//   dDD-fFFF.png   each frame, indexed: the PCX's indexes, the palette and a
//                  tRNS entry that makes index 0 transparent
//   sheet.png      every frame, indexed, trimmed to its non-zero pixels and
//                  packed in order (sheet_layout.h, sprite_sheet.h); further
//                  pages sheet-1.png ... past --max-size
//   sheet.json     where each frame lies in it, for game engines (sheet_json.h);
//                  sheet-1.json ... for the further pages, and
//                  sheet-multiatlas.json of them all
//   sheet-aseprite.json  the same, its frames keyed by their place, for
//                  readers of Aseprite's sheets (sheet_json.h)
//   sprite_frames.tres, sprite_frames_4.tres  with --godot: Godot 3's and
//                  Godot 4's SpriteFrames of the sheet (godot_frames.h)
//   dDD.gif        one looping animation per direction that has images
//   animation.aseprite  the whole file as one sprite for the editor, with the
//                  header facts as user data (lib/aseprite), written last:
//                  a file the format cannot hold is told after the others
//
// A direction whose box has no pixels has no images: it gets no GIF, no
// cells in the sheet and a tag without frames in sheet.json; a file
// without any image gets no sheet.
#ifndef KOVRAST_BATCH_EXPORTS_H
#define KOVRAST_BATCH_EXPORTS_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "frame_image_list.h"
#include "image.h"
#include "dcc_geometry.h"
#include "sheet_layout.h"

// What one process holds at most: the frames of a file read back, and the sheet.
constexpr int64_t EXPORT_MAX_FRAME_PIXELS = int64_t{1} << 27;
constexpr int64_t EXPORT_MAX_SHEET_PIXELS = int64_t{1} << 26;
// The widest padding and extrusion of the sheet's cells, in pixels.
constexpr int32_t EXPORT_MAX_SPACING = 64;
// The bounds of --max-size, the widest and highest page of the sheet.
constexpr int32_t EXPORT_MIN_SHEET_SIZE = 16, EXPORT_MAX_SHEET_SIZE = 65536;

struct export_choice {
  bool png = false, sheet = false, gif = false, aseprite = false;
  bool godot = false;   // Godot's SpriteFrames of the sheet; takes `sheet` too
  int delay_cs = 10;    // each GIF frame, in hundredths of a second
  int delay_ms = 100;   // each frame of sheet.json's animations
  sheet_spacing spacing;  // sheet.png's cells
  bool any() const { return png || sheet || gif || aseprite; }
};

// The frames of a converted file: those that have an image, by direction,
// then frame; each read when its turn comes; and the direction boxes, for the
// sheet's anchors.
struct export_frames {
  int directions = 0;  // of the file (rows of the sheet; more when frames of further directions are there)
  std::vector<frame_image> images;
  std::function<bool(const frame_image &, indexed_image *, std::string *)> read;
  std::function<bool(std::vector<dcc_box_rec> *, std::string *)> boxes;
};

// Writes the chosen exports of `frames` into `folder` (the sprite from the
// folder itself, its report committed). *written counts the
// files written, also on failure. False with a message naming the file on the
// first failure.
bool export_file(const std::string &folder, const export_frames &frames, const palette8 &palette,
                 const export_choice &choice, int64_t *written, std::string *error);

// animation.aseprite alone, from the folder's PCX images and report, where
// choice.aseprite; *written counts it.
bool export_sprite(const std::string &folder, const export_choice &choice, int64_t *written, std::string *error);

// The same from the folder's PCX images, for a file of `directions`
// directions whose report gives the direction boxes `boxes`; null when the
// report could not be read, `unread` saying why (a sheet is then refused).
bool export_folder(const std::string &folder, int directions, const std::vector<dcc_box_rec> *boxes,
                   const std::string &unread, const palette8 &palette, const export_choice &choice, int64_t *written,
                   std::string *error);

#endif
