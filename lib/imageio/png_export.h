// Indexed PNG images written for speed, as a batch exports thousands of them:
// 8 bits a pixel, the palette's 256 colours, index 0 fully transparent
// (tRNS), no filter (the one that suits palette images) and zlib's fastest
// level, which costs a few per cent more bytes than its default and takes
// about two thirds of its time. The file appears whole or not at all.
#ifndef KOVRAST_COMPANION_PNG_EXPORT_H
#define KOVRAST_COMPANION_PNG_EXPORT_H

#include <string>

#include "image.h"

// False with a message naming the file, also for an image without pixels.
bool write_png_export(const std::string &path, const indexed_image &image, const palette8 &palette,
                      std::string *error);

#endif
