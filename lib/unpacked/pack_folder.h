// An unpacked folder (kovrast's report.txt, act1.dat and one image per frame)
// read and handed to the packing (dcc_pack.h), which turns it back into a
// DCC file.
//
// The report gives every header fact; the images are the size of their
// direction box (a direction whose box has no pixels has none, as kovrast
// writes none). Before any image is read, the report's counts and boxes are
// checked against what a DCC file and the decoder hold (pack_check). Images
// of no frame of the report are not read; the others are read one direction
// after the other while the directions already read are packed; or, in
// place of the images, the frames are cut from the folder's sheet
// (sheet_frames.h). What the caller may tell besides the result comes back
// in pack_folder_notes.
#ifndef KOVRAST_UNPACKED_PACK_FOLDER_H
#define KOVRAST_UNPACKED_PACK_FOLDER_H

#include <cstdint>
#include <string>
#include <vector>

#include "dcc_pack.h"
#include "unpacked_folder.h"

// Where the frames come from: their images, or the sheet (sheet_frames.h).
// By default the images, unless the folder holds sheet.json and no image of
// any frame of the report; from_sheet reads the sheet whatever else is there.
struct pack_folder_options : pack_options {
  image_kind images = image_kind::any;  // which of a frame's PCX and PNG images to read
  bool from_sheet = false;              // read the frames from the sheet
};

// What was found on the way, in the order found; filled as far as packing
// went when it fails.
struct pack_folder_notes {
  std::vector<std::string> unread;           // paths of the images of no frame of the report
  std::vector<frame_image_choice> choices;   // frames of two images that differ, by direction, then frame
  bool sheet_read = false;                   // the frames came from the sheet
  // A page of the sheet not read though modified after every frame image, whose
  // frames differ from the images, the first that does in newer_sheet_frame
  // ("d01-f002"); that empty where the sheet could not be read to compare.
  std::string newer_sheet, newer_sheet_frame;
  int64_t outside_pixels = 0;                // with sheet_read: drawn pixels of the sheet outside every cell
  int32_t first_outside_x = -1, first_outside_y = -1;
  std::string sheet;                         // with outside_pixels: sheet.png's path
};

// Packs `folder` into *dcc. False with the error: its text names the file it
// is about ("<file>: <what>" or "<file>:<line>: <what>"), save for the
// `input` and `writer` kinds, which the writer refuses (pack_refusal_text
// tells them), and `colours`, whose text is "<image>: <the cell>".
bool pack_folder(const std::string &folder, const pack_folder_options &options, std::vector<uint8_t> *dcc,
                 pack_summary *summary, pack_folder_notes *notes, pack_error *error);

#endif
