// The frames of an unpacked folder given by its sheet: sheet.png, every frame
// of the animation in one image, and sheet.json, where each frame's cell lies
// in it (the JSON-hash layout that kovrast-batch --sheet writes: "frames"
// maps each frame's image name without extension, "d00-f003", to its
// "frame" {x, y, w, h} in the sheet, its "spriteSourceSize" {x, y, w, h}, the
// cell's place in the direction box, and its "sourceSize" {w, h}, the
// direction box).
//
// The sheet is read as one frame image is (frame_picture.h): an indexed PNG
// of the folder's palette gives its indexes as they are, any other gives
// colours matched to the palette. Each frame is then cut from its cell and
// put back at its place in an image of the direction box, index 0 around it.
// A frame of the report without a cell, a cell of no frame of the report, a
// cell whose size is not its place's, a place or a box that is not the
// report's, and a sheet.png whose size is not sheet.json's are refused. Drawn
// pixels outside every cell (other than the copies of a cell's edge that
// extrusion puts around it) are counted, for the caller to tell.
#ifndef KOVRAST_UNPACKED_SHEET_FRAMES_H
#define KOVRAST_UNPACKED_SHEET_FRAMES_H

#include <cstdint>
#include <string>
#include <vector>

#include "dcc_pack.h"
#include "frame_picture.h"

// sheet.json's file name; the image beside it is sheet.png.
extern const char *const SHEET_JSON_FILE_NAME;
extern const char *const SHEET_PNG_FILE_NAME;

// Bytes of sheet.json read; a longer file is refused.
constexpr int64_t SHEET_JSON_MAX_BYTES = int64_t{64} << 20;

struct sheet_frames {
  // By direction, then frame: each frame's image at the size of its
  // direction box; no images for a direction whose box has no pixels.
  std::vector<std::vector<std::vector<uint8_t>>> images;
  int64_t outside_pixels = 0;                // drawn pixels outside every cell
  int32_t first_outside_x = -1, first_outside_y = -1;  // the first of them, row by row
  int64_t nearest_pixels = 0, background_pixels = 0;   // of the sheet, as frame_picture counts them
};

// Whether `folder` holds sheet.json (a file by that name, whatever it holds).
bool folder_has_sheet(const std::string &folder);

// Reads the frames of `facts` from the sheet in `folder`. False with an error
// of the kind `loader`, its text "<file>: <what>" naming the frame where it is
// one frame's ("<folder>/sheet.json: d00-f003: ...").
bool read_sheet_frames(const std::string &folder, const pack_file_input &facts, const palette8 &palette,
                       sheet_frames *frames, pack_error *error);

#endif
