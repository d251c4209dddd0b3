// The DCC format: its constants and the layout of a file, in one place; the
// decoder's stages name the fields they read and refer here for the rest.
//
// Everything is read least significant bit first, within a byte and within a
// value; signed fields are two's complement of their own width. Values are
// stored as read; only what the decoder's record cannot hold is refused.
//
// File
//   file header, at byte 0, byte-aligned, without gaps, little-endian:
//     offset  size                 field
//     0       1 byte               file_signature
//     1       1 byte               version
//     2       1 byte               directions        at most DCC_MAX_DIRECTIONS decodable
//     3       4 bytes, signed      frames_per_dir    at most DCC_MAX_FRAMES decodable
//     7       4 bytes, signed      tag               (reported only)
//     11      4 bytes, signed      final_dc6_size    (reported only)
//     15      4 bytes x directions dir_offset[]      byte offset of each direction from the file's start
//   then the directions, each from its offset to the next one's (the last one
//   to the end of the file).
//
// Direction: a bit string from bit 0 of its first byte.
//   direction header, DCC_DIRECTION_HEADER_BITS (62) bits:
//     outsize_coded        32  unsigned, a size in bytes (reported only)
//     compression_flag      2  DCC_FLAG_EQUAL_CELL: the equal_cell stream is present;
//                              DCC_FLAG_RAW_ENCODING: the encoding_type and raw_pixel streams are
//     seven width codes     4 each: the bits (dcc_width_table[code]) of the frame-header fields
//                              variable0, width, height, xoffset, yoffset, optional_bytes, coded_bytes
//   frame headers, frames_per_dir of them back to back, each:
//     variable0             unsigned (reported only)
//     width, height         unsigned, the frame box's size
//     xoffset               signed: the leftmost column
//     yoffset               signed: the bottom row, or the top row when bottom_up
//     optional_bytes        unsigned, the count of the frame's optional bytes
//     coded_bytes           unsigned (reported only)
//     bottom_up             DCC_BOTTOM_UP_BITS
//   sections, each from the bit where the one before ended:
//     alignment             when a frame has optional bytes: up to the next byte boundary
//     optional bytes        each frame's optional_bytes bytes, in frame order
//     equal_cell size       DCC_STREAM_SIZE_BITS   when compression_flag & DCC_FLAG_EQUAL_CELL
//     pixel_mask size       DCC_STREAM_SIZE_BITS   always
//     encoding_type size    DCC_STREAM_SIZE_BITS   when compression_flag & DCC_FLAG_RAW_ENCODING
//     raw_pixel size        DCC_STREAM_SIZE_BITS   when compression_flag & DCC_FLAG_RAW_ENCODING
//     pixel-values map      DCC_PALETTE_SIZE bits  bit i set: palette index i is used
//   streams, back to back from the bit where the map ends:
//     equal_cell, pixel_mask, encoding_type, raw_pixel (each of its size, when
//     present), then pixel_code_and_displacment: the rest of the direction,
//     first the value increments of every changed cell, then the pixel codes.
//
// Cells: a direction box is cut on grid lines every DCC_CELL_SIDE pixels from
// its top-left corner; a frame's last piece of 1 pixel joins its neighbour, so
// a frame cell is at most DCC_MAX_CELL_SIDE wide or high. A cell holds at most
// DCC_CELL_COLOURS colours.
#ifndef KOVRAST_FORMAT_DCC_FORMAT_H
#define KOVRAST_FORMAT_DCC_FORMAT_H

#include <cstdint>

#include "dcc_facts.h"  // the header fields, and DCC_NB_FRAME_FIELDS

// What the decoder's record can hold.
constexpr int DCC_MAX_DIRECTIONS = 32;
constexpr int DCC_MAX_FRAMES = 256;               // per direction
constexpr int DCC_MAX_PIXEL_ENTRIES = 85000;      // pixel-buffer entries per direction

// File header.
constexpr int DCC_FILE_HEADER_BYTES = 15;         // before the direction offsets
constexpr int DCC_DIR_OFFSET_BYTES = 4;           // per direction

// Direction header and frame headers.
constexpr int DCC_OUTSIZE_CODED_BITS = 32;
constexpr int DCC_COMPRESSION_FLAG_BITS = 2;
constexpr int DCC_WIDTH_CODE_BITS = 4;
constexpr int DCC_DIRECTION_HEADER_BITS =
    DCC_OUTSIZE_CODED_BITS + DCC_COMPRESSION_FLAG_BITS + DCC_NB_FRAME_FIELDS * DCC_WIDTH_CODE_BITS;
constexpr int DCC_BOTTOM_UP_BITS = 1;

// Bits that each 4-bit width code stands for: 0, 1, 2, then by 2 up to 16, by
// 4 up to 24, by 2 up to 32 (there is no 18 and no 22).
constexpr int32_t dcc_width_table[16] = {0, 1, 2, 4, 6, 8, 10, 12,
                                         14, 16, 20, 24, 26, 28, 30, 32};

// compression_flag bits.
constexpr uint32_t DCC_FLAG_EQUAL_CELL = 2;       // the equal_cell stream is present
constexpr uint32_t DCC_FLAG_RAW_ENCODING = 1;     // the encoding_type and raw_pixel streams are present

// Sections.
constexpr int DCC_STREAM_SIZE_BITS = 20;
constexpr uint32_t DCC_MAX_STREAM_BITS = (uint32_t{1} << DCC_STREAM_SIZE_BITS) - 1;
constexpr int DCC_PALETTE_SIZE = 256;             // entries of the pixel-values map and of a palette

// Cells and their coding.
constexpr int DCC_CELL_SIDE = 4;                  // grid lines every 4 pixels
constexpr int DCC_MAX_CELL_SIDE = DCC_CELL_SIDE + 1;
constexpr int DCC_CELL_COLOURS = 4;               // colours of one pixel-buffer entry
constexpr int DCC_PIXEL_MASK_BITS = 4;            // one bit per colour
constexpr int DCC_INCREMENT_BITS = 4;             // a value increment; 15 means "go on"
constexpr uint32_t DCC_INCREMENT_GO_ON = 15;

#endif
