// Every line that kovrast prints on standard output, as printf formats, in the
// order in which they appear. The report printer prints them, and whatever
// reads kovrast's output back (the report reader of kovrast-pack and
// kovrast-batch, the error lines that the fuzz checks look for) reads them from here,
// so that a line changes in one place. The texts are compared by scripts:
// misspellings included, they stay as they are.
//
// Conversions: "%i" and "%li" a signed decimal, "%lu" an unsigned one, a
// width (%2i, %3i, %2lu, %8li) pads with blanks on the left, "%02X" is a byte
// in two upper-case hexadecimal digits, "%s" a text. Every number is a 32-bit
// value, the 8-bit fields widened without sign.
#ifndef KOVRAST_FORMAT_DCC_REPORT_LINES_H
#define KOVRAST_FORMAT_DCC_REPORT_LINES_H

#include <string>
#include <string_view>

#include "dcc_format.h"

// What kovrast prints instead of a report, or before it.
constexpr const char DCC_LINE_USAGE[] = "syntaxe : kovrast <file.dcc>\n";
// Every fatal line starts so; the loading and decoding failures are followed
// by the error text (its first line the message that stopped the run).
#define DCC_FATAL_PREFIX "Fatal error while "
constexpr const char DCC_LINE_FATAL_START[] = DCC_FATAL_PREFIX "starting the graphics library : %s\n";
constexpr const char DCC_LINE_FATAL_LOADING[] = DCC_FATAL_PREFIX "loading %s :\n%s";    // path, error text
constexpr const char DCC_LINE_FATAL_DECODING[] = DCC_FATAL_PREFIX "decoding %s :\n%s";  // path, error text
constexpr const char DCC_LINE_AFTER_FATAL[] = "\n";  // between a decoding failure and the report
// On standard error, the one place left when standard output fails.
constexpr const char DCC_LINE_FATAL_OUTPUT[] = DCC_FATAL_PREFIX "writing to standard output : %s\n";

// 1. File header.
constexpr const char DCC_LINE_FILE_SIGNATURE[] = "file_signature = %i\n";
constexpr const char DCC_LINE_VERSION[] = "version        = %i\n";
constexpr const char DCC_LINE_DIRECTIONS[] = "directions     = %i\n";
constexpr const char DCC_LINE_FRAMES_PER_DIR[] = "frames_per_dir = %li\n";
constexpr const char DCC_LINE_TAG[] = "tag            = %li\n";
constexpr const char DCC_LINE_FINAL_DC6_SIZE[] = "final_dc6_size = %li bytes\n";
// Boxes: xmin, ymin, xmax, ymax, width, height.
constexpr const char DCC_LINE_FILE_BOX[] = "\nbox                = (%li, %li)  --->  (%li, %li)  =  %li * %li\n";

// 2. Each direction.
constexpr const char DCC_LINE_DIRECTION[] = "\ndirection %2i\n";
constexpr const char DCC_LINE_OUTSIZE_CODED[] = "   outsize_coded       = %li bytes\n";
constexpr const char DCC_LINE_COMPRESSION_FLAG[] = "   compression_flag    = %li\n";
// The width codes of the frame-header fields, in header order: the code,
// then the bits it stands for.
constexpr const char DCC_LINE_VARIABLE0_BITS[] = "   variable0_bits      = %2lu  (%2i bits)\n";
constexpr const char DCC_LINE_WIDTH_BITS[] = "   width_bits          = %2lu  (%2i bits)\n";
constexpr const char DCC_LINE_HEIGHT_BITS[] = "   height_bits         = %2lu  (%2i bits)\n";
constexpr const char DCC_LINE_XOFFSET_BITS[] = "   xoffset_bits        = %2lu  (%2i bits)\n";
constexpr const char DCC_LINE_YOFFSET_BITS[] = "   yoffset_bits        = %2lu  (%2i bits)\n";
constexpr const char DCC_LINE_OPTIONAL_BYTES_BITS[] = "   optional_bytes_bits = %2lu  (%2i bits)\n";
constexpr const char DCC_LINE_CODED_BYTES_BITS[] = "   coded_bytes_bits    = %2lu  (%2i bits)\n";
constexpr const char *const DCC_LINE_WIDTH_CODES[DCC_NB_FRAME_FIELDS] = {
    DCC_LINE_VARIABLE0_BITS, DCC_LINE_WIDTH_BITS,          DCC_LINE_HEIGHT_BITS,      DCC_LINE_XOFFSET_BITS,
    DCC_LINE_YOFFSET_BITS,   DCC_LINE_OPTIONAL_BYTES_BITS, DCC_LINE_CODED_BYTES_BITS,
};
constexpr const char DCC_LINE_DIRECTION_BOX[] = "   box                 = (%li, %li)  --->  (%li, %li)  =  %li * %li\n";
constexpr const char DCC_LINE_DIRECTION_CELLS[] = "   cells               = %i * %i = %i\n";  // w, h, w x h
constexpr const char DCC_LINE_KWEDO_OFFSETS[] = "   KWEDO.DLL offsets   = %li, %li (in version < 3.0)\n\n";  // xmin, ymax
// Stream sizes, then the bits read from each.
constexpr int DCC_NB_STREAMS = 5;
constexpr const char DCC_LINE_EQUAL_CELL_SIZE[] = "   equal_cell_bitstream_size       = %8li bits (read %8li)\n";
constexpr const char DCC_LINE_PIXEL_MASK_SIZE[] = "   pixel_mask_bitstream_size       = %8li bits (read %8li)\n";
constexpr const char DCC_LINE_ENCODING_TYPE_SIZE[] = "   encoding_type_bitstream_size    = %8li bits (read %8li)\n";
constexpr const char DCC_LINE_RAW_PIXEL_SIZE[] = "   raw_pixel_bitstream_size        = %8li bits (read %8li)\n";
constexpr const char DCC_LINE_PIXEL_CODES_SIZE[] = "   pixel_code_and_displacment.size = %8li bits (read %8li)\n";
constexpr const char *const DCC_LINE_STREAMS[DCC_NB_STREAMS] = {
    DCC_LINE_EQUAL_CELL_SIZE, DCC_LINE_PIXEL_MASK_SIZE, DCC_LINE_ENCODING_TYPE_SIZE, DCC_LINE_RAW_PIXEL_SIZE,
    DCC_LINE_PIXEL_CODES_SIZE,
};
// Then the 256 pixel values, DCC_PIXEL_VALUES_PER_LINE to a line, each line
// ended with DCC_LINE_END.
constexpr const char DCC_LINE_PIXEL_VALUES[] = "\n   pixel_values :\n";
constexpr const char DCC_LINE_PIXEL_VALUE[] = " %3i";
constexpr int DCC_PIXEL_VALUES_PER_LINE = 16;
constexpr const char DCC_LINE_END[] = "\n";

// 3. Each frame of the direction.
constexpr const char DCC_LINE_FRAME[] = "\n   frame %3i\n";
// The header fields, in header order, each printed when its direction's width
// code is not 0.
constexpr const char DCC_LINE_VARIABLE0[] = "      variable0      = %lu\n";
constexpr const char DCC_LINE_WIDTH[] = "      width          = %lu\n";
constexpr const char DCC_LINE_HEIGHT[] = "      height         = %lu\n";
constexpr const char DCC_LINE_XOFFSET[] = "      xoffset        = %li\n";
constexpr const char DCC_LINE_YOFFSET[] = "      yoffset        = %li\n";
constexpr const char DCC_LINE_OPTIONAL_BYTES[] = "      optional_bytes = %lu\n";
constexpr const char DCC_LINE_CODED_BYTES[] = "      coded_bytes    = %lu\n";
constexpr const char *const DCC_LINE_FRAME_FIELDS[DCC_NB_FRAME_FIELDS] = {
    DCC_LINE_VARIABLE0, DCC_LINE_WIDTH,          DCC_LINE_HEIGHT,      DCC_LINE_XOFFSET,
    DCC_LINE_YOFFSET,   DCC_LINE_OPTIONAL_BYTES, DCC_LINE_CODED_BYTES,
};
constexpr const char DCC_LINE_BOTTOM_UP[] = "      bottom_up      = %li\n";
constexpr const char DCC_LINE_FRAME_BOX[] = "      box            = (%li, %li)  --->  (%li, %li)  =  %li * %li\n";
// The frame box relative to the direction box's top left.
constexpr const char DCC_LINE_FRAME_BOX2[] = "      box2           = (%li, %li)  --->  (%li, %li)  =  %li * %li\n";
constexpr const char DCC_LINE_FRAME_CELLS[] = "      cells          = %i * %i = %i\n";
constexpr const char DCC_LINE_FIRST_CELL[] = "      1st cell0_x, y = %li, %li\n";
// When the frame has optional bytes: the label, each byte, DCC_LINE_END.
constexpr const char DCC_LINE_OPTIONAL_DATAS[] = "      optional datas =";
constexpr const char DCC_LINE_OPTIONAL_BYTE[] = " %02X";

// 4. The error text, printed unchanged (empty after a run without error).
constexpr const char DCC_LINE_ERROR_TEXT[] = "\ndcc_error[] :\n%s";

// The literal text of a format before its first conversion: what a reader
// looks for to find the line ("\ndcc_error[] :\n" of DCC_LINE_ERROR_TEXT).
constexpr std::string_view dcc_line_literal(const char *format) {
  std::string_view text(format);
  return text.substr(0, text.find('%'));
}

// A fatal line with its path, up to the error text that follows it:
// "Fatal error while decoding walker.dcc :\n".
inline std::string dcc_fatal_line(const char *format, const std::string &path) {
  const std::string_view text(format);
  const size_t path_at = text.find("%s"), message_at = text.find("%s", path_at + 2);
  return std::string(text.substr(0, path_at)) + path +
         std::string(text.substr(path_at + 2, message_at - path_at - 2));
}

#endif
