// The structure report's exact text, on records set up by the test.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "dcc_file_header.h"
#include "dcc_report.h"
#include "dcc_allocation.h"
#include "test_support.h"

namespace {

std::string report_of(const dcc_file_rec *record) {
  test::temp_dir dir;
  const std::string path = (dir.path / "report.txt").string();
  fflush(stdout);
  int saved = dup(1);
  FILE *out = fopen(path.c_str(), "wb");
  dup2(fileno(out), 1);
  dcc_print_report(record);
  fflush(stdout);
  dup2(saved, 1);
  close(saved);
  fclose(out);
  std::vector<uint8_t> bytes = test::read_file(path);
  return std::string(bytes.begin(), bytes.end());
}

const char *pixel_values_zero =
    "   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0\n";

TEST(Report, NoDirections) {
  test::record_ptr rec({});
  dcc_reset_tables();
  rec->file_signature = 116;
  rec->version = 6;
  rec->frames_per_dir = -3;
  rec->tag = -1;
  rec->final_dc6_size = 480;
  rec->box = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN, 2, 2};
  EXPECT_EQ(report_of(rec.get()),
            "file_signature = 116\n"
            "version        = 6\n"
            "directions     = 0\n"
            "frames_per_dir = -3\n"
            "tag            = -1\n"
            "final_dc6_size = 480 bytes\n"
            "\n"
            "box                = (2147483647, 2147483647)  --->  (-2147483648, -2147483648)  =  2 * 2\n"
            "\n"
            "dcc_error[] :\n");
}

TEST(Report, DirectionAndFrames) {
  test::record_ptr rec({});
  dcc_reset_tables();
  rec->file_signature = 10;
  rec->version = 2;
  rec->directions = 1;
  rec->frames_per_dir = 2;
  rec->tag = 1;
  rec->final_dc6_size = 480;
  rec->box = {-12, -40, 11, -1, 24, 40};

  dcc_direction_rec &dir = rec->direction[0];
  dir.outsize_coded = 0x80000000u;  // "%li" of an unsigned field: a signed 32-bit number
  dir.compression_flag = 1;
  dir.width_bits = 5;
  dir.height_bits = 5;
  dir.xoffset_bits = 6;
  dir.yoffset_bits = 6;
  dir.optional_bytes_bits = 15;
  dir.box = {-12, -40, 11, -1, 24, 40};
  dir.nb_cells_w = 6;
  dir.nb_cells_h = 10;
  dir.pixel_mask_bitstream_size = 120;
  dir.pixel_mask.cur_bit_num = 120;
  dir.encoding_type_bitstream_size = 40;
  dir.encoding_type.cur_bit_num = 40;
  dir.raw_pixel_bitstream_size = 96;
  dir.raw_pixel.cur_bit_num = 96;
  dir.pixel_code_and_displacment.size = 904;
  dir.pixel_code_and_displacment.cur_bit_num = 900;
  const int values[16] = {0, 12, 13, 20, 33, 40, 41, 42, 88, 90, 101, 102, 150, 151, 200, 255};
  for (int i = 0; i < 16; ++i) dir.pixel_values[i] = static_cast<uint8_t>(values[i]);

  dcc_frame_rec &f0 = rec->frame[0][0];
  f0.width = 0xFFFFFFFFu;  // "%lu": unsigned
  f0.height = 40;
  f0.xoffset = -12;
  f0.yoffset = -1;
  f0.optional_bytes = 3;
  uint8_t optional[3] = {0x00, 0x1F, 0xA0};
  f0.optional_byte_data = static_cast<uint8_t *>(malloc(3));
  memcpy(f0.optional_byte_data, optional, 3);
  f0.box = {-12, -40, 11, -1, 24, 40};
  // A frame's grid is a part of its direction's block of frame grids, which
  // the record owns.
  dcc_cell_rec *cells = dcc_new_cell_block(rec.get(), 0, 2);
  cells[0] = cells[1] = dcc_cell_rec{};
  cells[0].x0 = 3;
  cells[0].y0 = 2;
  dir.frame_cells = cells;
  dir.nb_frame_cells = dir.nb_frame_cells_used = 2;
  f0.cell = cells;
  f0.nb_cells_w = 2;
  f0.nb_cells_h = 1;

  // A frame without grid and with a count but no block (decoding stopped
  // between the frame headers and the optional bytes).
  dcc_frame_rec &f1 = rec->frame[0][1];
  f1.bottom_up = 1;
  f1.optional_bytes = 2;
  f1.xoffset = -2;
  f1.box = {-2, 0, 1, 5, 4, 6};
  strcpy(dcc_error, "some failure\nwithout a line end");

  const std::string pixel_values =
      std::string("   0  12  13  20  33  40  41  42  88  90 101 102 150 151 200 255\n") +
      [] {
        std::string rows;
        for (int i = 0; i < 15; ++i) rows += pixel_values_zero;
        return rows;
      }();
  EXPECT_EQ(report_of(rec.get()),
            "file_signature = 10\n"
            "version        = 2\n"
            "directions     = 1\n"
            "frames_per_dir = 2\n"
            "tag            = 1\n"
            "final_dc6_size = 480 bytes\n"
            "\n"
            "box                = (-12, -40)  --->  (11, -1)  =  24 * 40\n"
            "\n"
            "direction  0\n"
            "   outsize_coded       = -2147483648 bytes\n"
            "   compression_flag    = 1\n"
            "   variable0_bits      =  0  ( 0 bits)\n"
            "   width_bits          =  5  ( 8 bits)\n"
            "   height_bits         =  5  ( 8 bits)\n"
            "   xoffset_bits        =  6  (10 bits)\n"
            "   yoffset_bits        =  6  (10 bits)\n"
            "   optional_bytes_bits = 15  (32 bits)\n"
            "   coded_bytes_bits    =  0  ( 0 bits)\n"
            "   box                 = (-12, -40)  --->  (11, -1)  =  24 * 40\n"
            "   cells               = 6 * 10 = 60\n"
            "   KWEDO.DLL offsets   = -12, -1 (in version < 3.0)\n"
            "\n"
            "   equal_cell_bitstream_size       =        0 bits (read        0)\n"
            "   pixel_mask_bitstream_size       =      120 bits (read      120)\n"
            "   encoding_type_bitstream_size    =       40 bits (read       40)\n"
            "   raw_pixel_bitstream_size        =       96 bits (read       96)\n"
            "   pixel_code_and_displacment.size =      904 bits (read      900)\n"
            "\n"
            "   pixel_values :\n" +
                pixel_values +
                "\n"
                "   frame   0\n"
                "      width          = 4294967295\n"
                "      height         = 40\n"
                "      xoffset        = -12\n"
                "      yoffset        = -1\n"
                "      optional_bytes = 3\n"
                "      bottom_up      = 0\n"
                "      box            = (-12, -40)  --->  (11, -1)  =  24 * 40\n"
                "      box2           = (0, 0)  --->  (23, 39)  =  24 * 40\n"
                "      cells          = 2 * 1 = 2\n"
                "      1st cell0_x, y = 3, 2\n"
                "      optional datas = 00 1F A0\n"
                "\n"
                "   frame   1\n"
                "      width          = 0\n"
                "      height         = 0\n"
                "      xoffset        = -2\n"
                "      yoffset        = 0\n"
                "      optional_bytes = 2\n"
                "      bottom_up      = 1\n"
                "      box            = (-2, 0)  --->  (1, 5)  =  4 * 6\n"
                "      box2           = (10, 40)  --->  (13, 45)  =  4 * 6\n"
                "      cells          = 0 * 0 = 0\n"
                "      1st cell0_x, y = 0, 0\n"
                "      optional datas =\n"
                "\n"
                "dcc_error[] :\n"
                "some failure\nwithout a line end");
}

TEST(Report, OptionalCountOfTwoToThe31PrintsNoBytes) {
  test::record_ptr rec({});
  dcc_reset_tables();
  rec->directions = 1;
  rec->frames_per_dir = 1;
  rec->direction[0].optional_bytes_bits = 15;
  rec->frame[0][0].optional_bytes = 0x80000000u;
  rec->frame[0][0].optional_byte_data = static_cast<uint8_t *>(calloc(1, 1));
  const std::string report = report_of(rec.get());
  EXPECT_NE(report.find("      optional_bytes = 2147483648\n"), std::string::npos);
  EXPECT_NE(report.find("      optional datas =\n"), std::string::npos);
}

}  // namespace
