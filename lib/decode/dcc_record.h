// The decoder record: everything known about one DCC file.
//
// The ground floor of the decoder: this record and its release, with the
// error text (dcc_error.h), the limits and the memory budget (dcc_limits.h),
// where the record's blocks and bitmaps come from (dcc_allocation.h), the
// loader (dcc_loader.h), the bit reader and the width codes (dcc_bitstream.h).
// It uses only the format's ground (lib/format) and the graphics library;
// the stages, the frame output, the report and the front door (kovrast.h)
// stand on it.
//
// One dcc_file_rec per file, created zero-filled by dcc_disk_load. It holds the
// file image, the file header, one dcc_direction_rec per direction and one
// dcc_frame_rec per frame, with fixed room for DCC_MAX_DIRECTIONS directions of
// DCC_MAX_FRAMES frames. Every block and bitmap that decoding creates is owned
// by the record: a pointer stays null until its block exists, nothing is undone
// after a failure, and dcc_release frees whatever is set. The one pointer that
// owns nothing is a frame's `cell`: it points into its direction's
// `frame_cells`, the block that holds the grids of all frames of a direction
// (one grid for all frames of the same box), which dcc_release_direction
// frees once, or leaves to the record's arena that holds it. A frame's kept
// copy (its `bmp`) is usually a sub-bitmap of its direction's
// `frame_copies`, which dcc_release_direction destroys after the frames'
// copies, and whose pixels are usually the arena's. The report and the
// release therefore work on a record in any state of decoding, provided that
// `directions` and `frames_per_dir` never exceed the capacity (the file-header
// reader refuses a header that announces more).
#ifndef KOVRAST_DECODE_DCC_RECORD_H
#define KOVRAST_DECODE_DCC_RECORD_H

#include <cstdint>

#include "dcc_bitstream.h"
#include "dcc_error.h"
#include "dcc_format.h"
#include "dcc_geometry.h"  // dcc_box_rec, the inclusive box of a frame, a direction or the file

struct BITMAP;  // Allegro 4 bitmap handle; all bitmaps are 8 bits per pixel.

// One cell of a buffer grid (per-position memory shared by all frames of a
// direction) or of a frame grid (a piece of the frame, drawn straight into the
// direction bitmap's lines at (x0, y0)).
struct dcc_cell_rec {
  int32_t x0, y0;           // frame cell: top-left pixel in direction-bitmap coordinates
  int32_t w, h;             // size in pixels
  int32_t last_w, last_h;   // buffer cell: size of the frame cell last drawn here
  int32_t last_x0, last_y0; // buffer cell: place of that frame cell
};

// One entry of a direction's pixel buffer: the four colours of one coded cell.
struct dcc_pixel_entry {
  uint8_t val[4];
  int32_t frame;             // -1 in an entry not in use
  int32_t frame_cell_index;  // -1 in an entry not in use
};

struct dcc_frame_rec {
  uint32_t variable0;
  uint32_t width;
  uint32_t height;
  int32_t xoffset;
  int32_t yoffset;           // bottom row when bottom_up is 0, top row when 1
  uint32_t optional_bytes;
  uint32_t coded_bytes;
  uint8_t *optional_byte_data;  // owning, optional_bytes bytes, or null
  int32_t bottom_up;
  dcc_cell_rec *cell;        // nb_cells_w x nb_cells_h, row by row, inside the direction's frame_cells
  int32_t nb_cells_w, nb_cells_h;
  dcc_box_rec box;
  BITMAP *bmp;               // owning copy of the finished frame (direction box size), made by dcc_new_frame_copy (dcc_allocation.h)
};

struct dcc_direction_rec {
  uint32_t outsize_coded;
  uint32_t compression_flag;  // 2: equal_cell stream present; 1: encoding_type and raw_pixel present
  uint32_t variable0_bits, width_bits, height_bits, xoffset_bits, yoffset_bits,
      optional_bytes_bits, coded_bytes_bits;  // 4-bit width codes
  uint32_t equal_cell_bitstream_size;         // 20-bit sizes in bits
  uint32_t pixel_mask_bitstream_size;
  uint32_t encoding_type_bitstream_size;
  uint32_t raw_pixel_bitstream_size;
  dcc_bitstream_rec equal_cell, pixel_mask, encoding_type, raw_pixel,
      pixel_code_and_displacment;
  int32_t nb_cells_w, nb_cells_h;  // buffer grid
  BITMAP *bmp;                     // owning direction bitmap; non-null marks the direction decoded
  dcc_cell_rec *buffer_ptr;        // owning buffer grid, row by row
  // Owning: the grids of all frames of the direction in one block of
  // nb_frame_cells cells (made by dcc_new_cell_block, in the record's arena
  // where it has room), which each frame's
  // grid takes its part of, in the order the grids are built, and which
  // frames of the same box share; the first nb_frame_cells_used cells are
  // taken. Frames keep their grids until release.
  dcc_cell_rec *frame_cells;
  int64_t nb_frame_cells, nb_frame_cells_used;
  // The pixels of the kept copies of all frames of the direction, in one
  // block (made by dcc_new_frame_copy) of frames_per_dir copies, one after
  // the other, handed out in the order they are asked for, the first
  // nb_frame_copies taken. Either in the record's arena (frame_copy_pixels,
  // owned by the arena; each frame's `bmp` a bitmap over its copy's pixels,
  // of frame_copy_side), or owning, a bitmap of all the copies, one under
  // the other (frame_copies; each frame's `bmp` a sub-bitmap of it).
  uint8_t *frame_copy_pixels;
  struct {
    int32_t w, h;
  } frame_copy_side;
  BITMAP *frame_copies;
  int32_t nb_frame_copies;
  // Owning, room for DCC_MAX_PIXEL_ENTRIES entries, during decoding only. The
  // entries made so far come first; the one behind the last of them (when
  // there is room) is not in use (frame -1) and ends the list; the entries
  // after it are never read and hold no set value.
  dcc_pixel_entry *pixel_buffer;
  int32_t nb_pixel_entries;
  uint8_t pixel_values[256];       // palette indexes used, ascending
  dcc_box_rec box;
  bool headers_done;  // once its header and every frame header are read, with the boxes
  // Bytes that the direction's bitmaps and grids count for in the memory
  // budget (dcc_limits.h), worked out from its boxes the first time it is
  // counted; 0 until then, and again once its blocks are released. Of them,
  // budget_arena_bytes are of the blocks that the record's arena holds
  // where it has room: the kept copies' pixels and the frame grids.
  int64_t budget_bytes, budget_arena_bytes;
};

// The record's arena (dcc_allocation.h): one run of address space, reserved
// when the first block is taken from it, whose blocks follow each other and
// are never freed one by one; the kept frame copies and the frame grids of
// every direction. The first `used` bytes are handed out, the first
// `committed` made present. Unmapped by dcc_release.
struct dcc_arena {
  uint8_t *base;      // null until reserved
  int64_t reserved;   // bytes of address space from base; 0 when none could be had
  int64_t used;
  int64_t committed;
  bool tried;         // the reservation was tried (base stays null when refused)
};

// Frame images that the image writer (dcc_frame_output.h) could not write
// during the last decoding call: how many, and the first of them.
struct dcc_unwritten_tally {
  int32_t count;
  int32_t first_direction, first_frame;
};

struct dcc_file_rec {
  uint8_t *buffer;  // owning file image, exactly `size` bytes
  int32_t size;
  uint8_t file_signature;
  uint8_t version;
  uint8_t directions;
  int32_t frames_per_dir;
  int32_t tag;
  int32_t final_dc6_size;
  int32_t dir_offset[DCC_MAX_DIRECTIONS];
  bool header_done;  // once the file header is decoded
  dcc_direction_rec direction[DCC_MAX_DIRECTIONS];
  dcc_frame_rec frame[DCC_MAX_DIRECTIONS][DCC_MAX_FRAMES];
  dcc_unwritten_tally unwritten;  // reset at the start of every decoding call
  // The kind of the failure that the last decoding call's error text tells
  // of: set where an allocation fails or the memory cap refuses; a failed
  // call that set none failed on the file's data. Reset with the text.
  dcc_failure_kind failure;
  dcc_box_rec box;  // union of the boxes of the directions of the last decoding call
  // Bytes that the bitmaps and grids of all decoded directions may hold
  // together, 0 to DCC_MEMORY_CAP_LIMIT (dcc_limits.h); set when the record is
  // made, and changed only before decoding starts.
  int64_t memory_cap;
  dcc_arena arena;
};

// Starts a union in *box (dcc_box_union_start) whose width and height keep
// what they held until dcc_box_union_finish: a union cut short by a failure
// leaves them as they were.
inline void dcc_box_restart(dcc_box_rec *box) {
  const dcc_box_rec start = dcc_box_union_start();
  box->xmin = start.xmin;
  box->ymin = start.ymin;
  box->xmax = start.xmax;
  box->ymax = start.ymax;
}

// Frees the record and everything it owns; a null record is ignored
// (dcc_release.cpp).
void dcc_release(dcc_file_rec *record);

// Frees every block and bitmap of direction d and of its frames, leaving their
// pointers null.
void dcc_release_direction(dcc_file_rec *record, int d);

// Number of cells of a grid of nb_w x nb_h, or 0 when either count is not
// positive: the only way the grids' counts are turned into an array length.
inline int64_t dcc_grid_cells(int32_t nb_w, int32_t nb_h) {
  if (nb_w <= 0 || nb_h <= 0) return 0;
  return int64_t{nb_w} * nb_h;
}

#endif
