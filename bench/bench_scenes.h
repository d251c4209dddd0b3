// The benchmark's animations, made for the project's DCC writer.
//
// Every scene is deterministic: the input generator writes it as a DCC file
// and the floor program rebuilds the very same frames in memory, so that both
// see exactly the images the tool must write.
//
//   typical       8 directions x 16 frames, a sprite of about 100 x 120 that
//                 moves and changes every frame
//   typical-wide  the same with every frame twice as wide (twice the pixels)
//   large         8 directions x 200 frames of 200 x 200: a still scene with
//                 a moving sprite and a flickering band, close to the writer's
//                 limit of pixel-buffer entries per direction
//   large-half    the first 100 frames of large
//   widest        32 directions x 256 frames of 32 x 32
//   widest-half   the first 128 frames of widest
//   varied        8 directions x 100 frames of a sprite whose size grows from
//                 one direction to the next, 17 x 87 to 188 x 140, a box per
//                 frame (the shape of a character's file)
//   varied-half   the same with 50 frames
//   batch-NNN     small assorted files (1 to 8 directions, 4 to 16 frames),
//                 NNN from 000, for the batch measurement
#ifndef KOVRAST_BENCH_SCENES_H
#define KOVRAST_BENCH_SCENES_H

#include <cstdint>
#include <string>
#include <vector>

#include "dcc_encoder.h"

// The named scenes of the timed runs (not the batch files).
std::vector<std::string> bench_scene_names();

// Builds the scene `name` (one of bench_scene_names() or "batch-NNN").
// False when the name is unknown.
bool bench_make_scene(const std::string &name, dcc_enc_file *file);

// The 768 bytes of the benchmark's palette file (blue, green, red per entry).
std::vector<uint8_t> bench_palette_bytes();

#endif
