// The decoder record's header fields as the format's facts records
// (dcc_facts.h): the one place where the two meet. The record keeps its own
// fields, which every stage reads directly; these give them whole, to the
// frame box (dcc_geometry.h) and to the library's front door.
#ifndef KOVRAST_DECODE_DCC_RECORD_FACTS_H
#define KOVRAST_DECODE_DCC_RECORD_FACTS_H

#include "dcc_facts.h"
#include "dcc_record.h"

inline dcc_file_facts dcc_file_facts_of(const dcc_file_rec &record) {
  return {record.file_signature, record.version, record.directions,
          record.frames_per_dir, record.tag,     record.final_dc6_size};
}

inline dcc_direction_facts dcc_direction_facts_of(const dcc_direction_rec &dir) {
  dcc_direction_facts facts = {dir.outsize_coded, dir.compression_flag, {}};
  const uint32_t codes[DCC_NB_FRAME_FIELDS] = {dir.variable0_bits, dir.width_bits,          dir.height_bits,
                                               dir.xoffset_bits,   dir.yoffset_bits,        dir.optional_bytes_bits,
                                               dir.coded_bytes_bits};
  for (int i = 0; i < DCC_NB_FRAME_FIELDS; ++i) facts.width_codes[i] = static_cast<uint8_t>(codes[i]);
  return facts;
}

inline dcc_frame_facts dcc_frame_facts_of(const dcc_frame_rec &frame) {
  return {frame.variable0, frame.width,          frame.height,      frame.xoffset,
          frame.yoffset,   frame.optional_bytes, frame.coded_bytes, frame.bottom_up};
}

#endif
