// Animated GIF images, written with giflib.
#ifndef KOVRAST_IMAGEIO_GIF_FILE_H
#define KOVRAST_IMAGEIO_GIF_FILE_H

#include <string>
#include <vector>

#include "image.h"
#include "pack_error.h"

constexpr int GIF_MAX_SIDE = 65535;       // a GIF's width and height are 16-bit
constexpr int GIF_MAX_DELAY_CS = 65535;   // a frame's delay, in hundredths of a second

// Writes the frames as one GIF89a animation that loops forever: a screen of
// the largest frame's size, the palette's 256 colours as the global colour
// table, every frame drawn at the top-left corner for delay_cs hundredths of a
// second and cleared to the background before the next one. With
// transparent_zero, index 0 is transparent in every frame and is the
// background. The file appears whole or not at all (atomic_file). False with
// a pack_fault::output error whose text names the file when there is no frame, a side is too large, or
// the file cannot be written.
bool write_gif_animation(const std::string &path, const std::vector<indexed_image> &frames, const palette8 &palette,
                         int delay_cs, bool transparent_zero, pack_error *error);

#endif
