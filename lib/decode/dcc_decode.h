// The decoder's entry: the file header, then every selected direction, then
// the overall box. Below it, the stages of one direction: headers
// (dcc_direction.h), sections (dcc_sections.h), cell grids
// (dcc_cell_grids.h), the pixel buffer (dcc_pixel_buffer.h) and the frames
// (dcc_frames.h), whose second stage hands each finished frame to the frame
// output (dcc_frame_output.h). The kovrast command and the front door
// (kovrast.h) call it.
#ifndef KOVRAST_DECODE_DCC_DECODE_H
#define KOVRAST_DECODE_DCC_DECODE_H

#include <cstdint>

#include "dcc_record.h"

// Decodes every direction whose bit is set in direction_mask, in increasing
// order, then the overall box. 0 or 1, with the message in dcc_error. It may
// be called again on the same record: the header and the directions decoded
// before are not decoded again.
int dcc_decode_directions(dcc_file_rec *record, uint32_t direction_mask);

#endif
