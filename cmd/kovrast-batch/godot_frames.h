// Godot's SpriteFrames resources of a packed sheet, in Godot's text
// resource format, for an AnimatedSprite to play as they are: one animation
// per direction ("dDD", a direction without pixels an empty one), looping,
// its frames in order, each an AtlasTexture of its page's image (sheet.png,
// sheet-1.png ..., an ext_resource each, id page + 1): region the frame's
// cell, and for a trimmed frame margin (left, top, frame width - cell width,
// frame height - cell height), which puts the cell back at its place in the
// frame, so that every frame has the direction box's size.
//
//   sprite_frames.tres    Godot 3 (format=2): ext_resource Texture
//                         "sheet.png", beside the resource; speed in frames
//                         a second, 1000 / the frame time
//   sprite_frames_4.tres  Godot 4 (format=3), as Godot 4's documentation
//                         tells the format: ext_resource Texture2D, frames
//                         {duration 1.0 (a multiple of the frame time),
//                         texture}, the same speed
#ifndef KOVRAST_BATCH_GODOT_FRAMES_H
#define KOVRAST_BATCH_GODOT_FRAMES_H

#include <string>

#include "sheet_layout.h"

std::string godot3_sprite_frames(const packed_sheet &layout, int duration_ms);
std::string godot4_sprite_frames(const packed_sheet &layout, int duration_ms);

#endif
