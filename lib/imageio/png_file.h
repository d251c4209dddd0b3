// PNG images written with libpng (png_read.h reads them).
#ifndef KOVRAST_IMAGEIO_PNG_FILE_H
#define KOVRAST_IMAGEIO_PNG_FILE_H

#include <string>

#include "image.h"
#include "pack_error.h"

// Writes an 8-bit indexed PNG with the palette's 256 colours; with
// transparent_zero, a tRNS entry makes index 0 fully transparent. The file
// appears whole or not at all (atomic_file). False with a pack_fault::output
// error whose text names it.
bool write_png_indexed(const std::string &path, const indexed_image &image, const palette8 &palette,
                       bool transparent_zero, pack_error *error);

// The same image with index 0 transparent, written for speed, as a batch
// exports thousands of them: no row filter (the one that suits palette
// images) and zlib's fastest level, which costs a few per cent more bytes
// than its default and takes about two thirds of its time.
bool write_png_export(const std::string &path, const indexed_image &image, const palette8 &palette, pack_error *error);

#endif
