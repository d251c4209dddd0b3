// The names of the files that kovrast-batch, and the kovrast it runs, write
// in an output folder and in OUTDIR: the one list of what --force may
// replace and what an interrupted conversion takes back.
#ifndef KOVRAST_BATCH_OUTPUT_NAMES_H
#define KOVRAST_BATCH_OUTPUT_NAMES_H

#include <string>

#include "dcc_output_names.h"

constexpr const char *SHEET_ASEPRITE_JSON_NAME = "sheet-aseprite.json";
constexpr const char *SHEET_MULTIATLAS_JSON_NAME = "sheet-multiatlas.json";
constexpr const char *SPRITE_NAME = "animation.aseprite";
constexpr const char *GODOT3_FRAMES_NAME = "sprite_frames.tres";
constexpr const char *GODOT4_FRAMES_NAME = "sprite_frames_4.tres";
constexpr const char *INDEX_JSON_NAME = "index.json";
constexpr const char *INDEX_HTML_NAME = "index.html";

// A name written as it stands: act1.dat, report.txt, the frame images
// dDD-fFFF.pcx and dDD-fFFF.png, the animations dDD.gif, sheet.png,
// sheet.json, their further pages sheet-N.png and sheet-N.json,
// sheet-aseprite.json and sheet-multiatlas.json, Godot's sprite_frames.tres and
// sprite_frames_4.tres, the sprite animation.aseprite, the index files index.html and
// index.json.
bool is_final_output(const std::string &name);

// A final name, or a temporary one that such a file is written under
// (NAME.tmp, NAME.tmp-XXXXXX).
bool is_batch_output(const std::string &name);

#endif
