// The frames of an unpacked folder given by its sheet: sheet.png, every frame
// of the animation in one image, and sheet.json, where each frame's cell lies
// in it; or a sheet of several pages, sheet.json naming the JSON of each
// further page in its meta's related_multi_packs ("sheet-1.json" ...), each
// page's image beside it ("sheet-1.png"), every frame's cell on one of them
// (the JSON-hash layout that kovrast-batch --sheet writes: "frames"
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
// report's, a frame with cells on two pages, and a page image whose size is
// not its JSON's are refused. Drawn
// pixels outside every cell (other than the copies of a cell's edge that
// extrusion puts around it) are counted, for the caller to tell.
#ifndef KOVRAST_UNPACKED_SHEET_FRAMES_H
#define KOVRAST_UNPACKED_SHEET_FRAMES_H

#include <cstdint>
#include <string>
#include <vector>

#include "dcc_pack.h"
#include "frame_picture.h"


// Bytes of a page's JSON read; a longer file is refused.
constexpr int64_t SHEET_JSON_MAX_BYTES = int64_t{64} << 20;
// The pixels of every page together (each page at most PNG_READ_MAX_PIXELS):
// what kovrast-batch writes for the most frames it takes, each extruded.
constexpr int64_t SHEET_READ_MAX_PIXELS = int64_t{1} << 28;

struct sheet_frames {
  // By direction, then frame: each frame's image at the size of its
  // direction box; no images for a direction whose box has no pixels.
  std::vector<std::vector<std::vector<uint8_t>>> images;
  std::vector<std::vector<std::string>> page_images;  // the page image each came from ("sheet-1.png")
  int64_t outside_pixels = 0;                // drawn pixels outside every cell
  int32_t first_outside_x = -1, first_outside_y = -1;  // the first of them, page by page, row by row
  std::string first_outside_image;           // the page image it lies in ("sheet.png")
  int64_t page_pixels = 0;                   // of every page
  int64_t nearest_pixels = 0, background_pixels = 0;   // of the sheet, as frame_picture counts them
};

// Whether `folder` holds sheet.json (a file by that name, whatever it holds).
bool folder_has_sheet(const std::string &folder);

// The page image of the folder modified last (sheet.png, sheet-N.png), its
// time as file_modified_at tells it; false when there is none.
bool latest_sheet_image(const std::string &folder, int64_t *modified, std::string *path);

// Reads the frames of `facts` from the sheet in `folder`. False with an error
// of the kind `loader`, its text "<file>: <what>" naming the frame where it is
// one frame's ("<folder>/sheet.json: d00-f003: ...", the JSON of its page).
bool read_sheet_frames(const std::string &folder, const pack_file_input &facts, const palette8 &palette,
                       sheet_frames *frames, pack_error *error);

#endif
