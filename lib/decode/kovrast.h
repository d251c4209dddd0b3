/* kovrast.h: the decoding library's front door, for C and C++ callers.
 *
 * The library holds the DCC decoder: it loads a file (from memory or from a
 * path), decodes every frame of every direction into 8-bit palette indexes,
 * and gives the structure report and the error text exactly as the kovrast
 * command prints them. It reads no file but the one it is given, writes none
 * (no images, no palette), and prints nothing. It uses the C and C++ runtimes
 * and Allegro 4 (memory bitmaps only), which it starts itself when the
 * program has not, without a display and without an exit handler.
 *
 * Every call is serialised inside the library by one process-wide mutex: the
 * decoder's error text and tables are process-wide, so two files are never
 * decoded at once. Calls may come from any thread. A program that uses
 * Allegro itself must not draw while a file is being opened: the library
 * sets the colour depth to 8 bits for the length of the call, and back.
 *
 * Link with pkg-config (`pkg-config --cflags --libs kovrast`) or CMake
 * (`find_package(kovrast CONFIG)`, target `kovrast::kovrast`). */
#ifndef KOVRAST_H
#define KOVRAST_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "dcc_facts.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define KOVRAST_API __attribute__((visibility("default")))
#else
#define KOVRAST_API
#endif

typedef struct kovrast_file kovrast_file; /* opaque: one decoded file */
typedef struct kovrast_box {
  int32_t x, y, width, height;
} kovrast_box;

/* Loads and decodes (from memory, a copy of the `size` bytes at `data`,
   which may be NULL when size is 0). NULL only when no handle can be made
   (out of memory); otherwise check kovrast_failed(): a file that failed to
   decode keeps what was decoded (as kovrast's report does). */
KOVRAST_API kovrast_file *kovrast_open_memory(const void *data, size_t size);
KOVRAST_API kovrast_file *kovrast_open_path(const char *path);
KOVRAST_API void kovrast_close(kovrast_file *file); /* NULL is fine */

/* 1 when kovrast would end with status 1 on this file: loading or decoding
   failed, or the report ends with an error text; 0 when decoded whole. */
KOVRAST_API int kovrast_failed(const kovrast_file *file);
/* The text kovrast prints on that failure, "" if none. After a loading or
   decoding failure: "Fatal error while loading PATH :\n" or "Fatal error
   while decoding PATH :\n" and the messages (PATH is "<memory>" for a file
   opened from memory); kovrast prints it, then "\n" and the report after a
   decoding failure, and alone after a loading failure. Otherwise the error
   text that ends the report. */
KOVRAST_API const char *kovrast_error(const kovrast_file *file);

/* Counts as the file header gives them (0 when it was not read; frames 0
   for a negative count). */
KOVRAST_API int kovrast_directions(const kovrast_file *file);
KOVRAST_API int kovrast_frames_per_direction(const kovrast_file *file);
KOVRAST_API kovrast_box kovrast_file_box(const kovrast_file *file); /* x = xmin, y = ymin of the whole file */
KOVRAST_API kovrast_box kovrast_direction_box(const kovrast_file *file, int direction); /* x = xmin, y = ymin */
/* The frame's box inside its direction box: x, y relative to the direction
   box's top left. */
KOVRAST_API kovrast_box kovrast_frame_box(const kovrast_file *file, int direction, int frame);
KOVRAST_API int32_t kovrast_frame_xoffset(const kovrast_file *file, int direction, int frame);
KOVRAST_API int32_t kovrast_frame_yoffset(const kovrast_file *file, int direction, int frame);
/* The frame header's optional bytes; *size set; NULL with *size 0 when none. */
KOVRAST_API const uint8_t *kovrast_frame_optional_bytes(const kovrast_file *file, int direction, int frame,
                                                        size_t *size);
/* The header facts as the file stores them (dcc_facts.h): 0 with *facts
   set, -1 when the file header was not read or the direction or frame is
   out of range. */
KOVRAST_API int kovrast_file_facts(const kovrast_file *file, dcc_file_facts *facts);
KOVRAST_API int kovrast_direction_facts(const kovrast_file *file, int direction, dcc_direction_facts *facts);
KOVRAST_API int kovrast_frame_facts(const kovrast_file *file, int direction, int frame, dcc_frame_facts *facts);
/* Copies the decoded frame (8-bit palette indexes, index 0 = background) at
   the direction box's size into dst, row by row, `stride` bytes apart
   (stride >= width). 0 on success, -1 when the frame was not decoded or an
   argument is out of range. */
KOVRAST_API int kovrast_frame_pixels(const kovrast_file *file, int direction, int frame, uint8_t *dst,
                                     size_t stride);

/* The report, byte for byte what kovrast prints on standard output for this
   file after its failure lines (if any): the structure report, ending with
   the error text. Empty for a file that could not be loaded. */
KOVRAST_API int kovrast_report_file(const kovrast_file *file, FILE *out); /* 0, or -1 on a write error */
/* malloc'd, NUL-ended; *size (when not NULL) set to its length; free with
   kovrast_free. NULL when the memory can't be had. */
KOVRAST_API char *kovrast_report_string(const kovrast_file *file, size_t *size);
KOVRAST_API void kovrast_free(void *p);

/* The decoder's memory cap in bytes for files opened after this call
   (default 2047 MiB; taken to 0 .. 2^31 - 1). */
KOVRAST_API void kovrast_set_memory_cap(int64_t bytes);
KOVRAST_API const char *kovrast_version(void); /* "1.0" */

/* Out-of-range direction or frame: boxes and offsets are all zero, pixels -1. */

#ifdef __cplusplus
}
#endif

#endif
