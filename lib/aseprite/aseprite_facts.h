// The header facts of a DCC file as the text of an .aseprite sprite's user
// data: one line for the file header (the sprite's user data), one for each
// direction header (its tag's) and one for each frame header with its
// optional bytes (its cel's). Each is a label and the fields as
// name=value, in this order, decimal, the optional bytes in hexadecimal:
//
//   kovrast file: signature=116 version=6 directions=8 frames_per_dir=16 tag=1 final_dc6_size=0
//   kovrast direction: outsize_coded=2054 compression_flag=3 width_codes=0,4,4,6,6,0,0
//   kovrast frame: variable0=0 width=31 height=62 xoffset=-14 yoffset=0 optional_bytes=2 coded_bytes=0 bottom_up=0 optional=0a1b
//
// A text that does not start with "kovrast " is someone else's and is not
// read (is_ase_facts); one that does is read strictly: every field, in its
// order, in range.
#ifndef KOVRAST_ASEPRITE_ASEPRITE_FACTS_H
#define KOVRAST_ASEPRITE_ASEPRITE_FACTS_H

#include <cstdint>
#include <string>
#include <vector>

#include "dcc_facts.h"

std::string ase_file_facts_text(const dcc_file_facts &facts);
std::string ase_direction_facts_text(const dcc_direction_facts &facts);
std::string ase_frame_facts_text(const dcc_frame_facts &facts, const std::vector<uint8_t> &optional_bytes);

// Whether a user data text is kovrast's.
bool is_ase_facts(const std::string &text);

// False with what is wrong with the text.
bool parse_ase_file_facts(const std::string &text, dcc_file_facts *facts, std::string *error);
bool parse_ase_direction_facts(const std::string &text, dcc_direction_facts *facts, std::string *error);
bool parse_ase_frame_facts(const std::string &text, dcc_frame_facts *facts, std::vector<uint8_t> *optional_bytes,
                           std::string *error);

#endif
