// The decoder's entry: the file header and the loop over directions. Below
// it, the stages of one direction: headers (dcc_direction.h), sections
// (dcc_sections.h), cell grids (dcc_cell_grids.h), the pixel buffer
// (dcc_pixel_buffer.h) and the frames (dcc_frames.h), whose second stage
// hands each finished frame to the frame output (dcc_frame_output.h). The
// kovrast command and the front door (kovrast.h) call it.
#ifndef KOVRAST_DCC_FILE_HEADER_H
#define KOVRAST_DCC_FILE_HEADER_H

#include <cstdint>

#include "dcc_record.h"

// Decodes the file header and the direction offsets, once per record.
int dcc_read_file_header(dcc_file_rec *record);

// The decoder entry: decodes every direction whose bit is set in
// direction_mask, in increasing order, then the overall box. 0 or 1.
int dcc_decode_directions(dcc_file_rec *record, uint32_t direction_mask);

#endif
