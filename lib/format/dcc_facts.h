/* dcc_facts.h: the facts of a DCC file that its pixels do not carry, one plain
 * record for each kind of header: the fields as they are stored (see
 * dcc_format.h for their layout and widths). The decoder reads them, the report
 * prints them and is read back into them, the writer and the packing write
 * them, and the library's front door gives them (kovrast.h).
 *
 * C and C++: this header is installed beside kovrast.h. Boxes, cell grids and
 * optional bytes follow from these fields or are held beside them; they are
 * not facts of their own. */
#ifndef KOVRAST_FORMAT_DCC_FACTS_H
#define KOVRAST_FORMAT_DCC_FACTS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The frame-header fields that a direction gives a width code each, in the
 * order of the width codes and of the fields. */
enum dcc_frame_field {
  DCC_FIELD_VARIABLE0,
  DCC_FIELD_WIDTH,
  DCC_FIELD_HEIGHT,
  DCC_FIELD_XOFFSET,
  DCC_FIELD_YOFFSET,
  DCC_FIELD_OPTIONAL_BYTES,
  DCC_FIELD_CODED_BYTES,
  DCC_NB_FRAME_FIELDS
};

/* The file header, without the direction offsets (they follow from where the
 * directions lie). */
typedef struct dcc_file_facts {
  uint8_t file_signature;
  uint8_t version;
  uint8_t directions;     /* as stored; at most DCC_MAX_DIRECTIONS decodable */
  int32_t frames_per_dir; /* as stored; at most DCC_MAX_FRAMES decodable */
  int32_t tag;
  int32_t final_dc6_size;
} dcc_file_facts;

/* A direction header. */
typedef struct dcc_direction_facts {
  uint32_t outsize_coded;
  uint32_t compression_flag;                  /* 0 to 3: DCC_FLAG_EQUAL_CELL | DCC_FLAG_RAW_ENCODING */
  uint8_t width_codes[DCC_NB_FRAME_FIELDS];   /* 0 to 15 each, by dcc_frame_field */
} dcc_direction_facts;

/* A frame header. The optional bytes themselves are held beside it. */
typedef struct dcc_frame_facts {
  uint32_t variable0;
  uint32_t width, height;  /* the frame box's size */
  int32_t xoffset;         /* the leftmost column */
  int32_t yoffset;         /* the bottom row, or the top row when bottom_up */
  uint32_t optional_bytes; /* how many */
  uint32_t coded_bytes;
  int32_t bottom_up;       /* 0 or 1 */
} dcc_frame_facts;

#ifdef __cplusplus
}
#endif

#endif
