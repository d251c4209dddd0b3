// The names of what kovrast writes and reads in its working directory: one
// PCX image per frame, the palette those images are drawn with, and the name
// under which the companion commands keep kovrast's standard output.
#ifndef KOVRAST_DCC_OUTPUT_NAMES_H
#define KOVRAST_DCC_OUTPUT_NAMES_H

#include <cstddef>
#include <cstdio>

// The image of frame f of direction d, both counted from 0: "d00-f000.pcx"
// to "d31-f255.pcx". The stem is the name without its extension, so that an
// edited frame saved in another format keeps it ("d07-f012.png"). A macro,
// so that it joins other literals into formats that the compiler checks.
#define DCC_FRAME_IMAGE_STEM "d%02i-f%03i"
constexpr const char DCC_FRAME_IMAGE_NAME[] = DCC_FRAME_IMAGE_STEM ".pcx";
constexpr int DCC_FRAME_IMAGE_NAME_SIZE = 16;  // room for any image name of the record, NUL included

// The palette file: 256 entries of blue, green, red, 8 bits each.
constexpr const char DCC_PALETTE_FILE_NAME[] = "act1.dat";

// kovrast's standard output, kept beside the images.
constexpr const char DCC_REPORT_FILE_NAME[] = "report.txt";

// The name of frame f of direction d with `extension` ("pcx", "png") in
// `name` of `size` bytes, cut to fit; returns what snprintf returns.
inline int dcc_frame_image_name(char *name, size_t size, int d, int f, const char *extension = "pcx") {
  return snprintf(name, size, DCC_FRAME_IMAGE_STEM ".%s", d, f, extension);
}

#endif
