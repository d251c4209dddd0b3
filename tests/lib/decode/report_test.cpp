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

// The report goes to standard output, so descriptor 1 is pointed at a temporary file for the
// length of the call and the text is read back from there. It catches output written through stdio
// as well as output written straight to the descriptor. The bytes come back unaltered, so a test
// can compare line ends too.
std::string report_of(const dcc_file_rec *record) {
  test::temp_dir dir;
  const std::string path = (dir.path / "report.txt").string();
  // Text still buffered from before, such as the test runner's own, has to leave now, or it would
  // be written to the file ahead of the report.
  fflush(stdout);
  int saved = dup(1);
  FILE *out = fopen(path.c_str(), "wb");
  dup2(fileno(out), 1);
  dcc_print_report(record);
  // The report may still sit in stdio's buffer. Flushing before descriptor 1 is restored sends it
  // to the file; the other way round it would reach the real output and the file would come up
  // short.
  fflush(stdout);
  dup2(saved, 1);
  close(saved);
  fclose(out);
  std::vector<uint8_t> bytes = test::read_file(path);
  return std::string(bytes.begin(), bytes.end());
}

// One table row of sixteen zeros, each value right-aligned in four columns.
const char *pixel_values_zero =
    "   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0\n";

// With no directions the report goes from the header and the box straight to the error heading.
// Nothing may follow that heading, so dcc_error has to be empty here.
TEST(Report, NoDirections) {
  test::record_ptr rec({});
  dcc_reset_tables();
  rec->file_signature = 116;
  rec->version = 6;
  rec->frames_per_dir = -3;
  rec->tag = -1;
  rec->final_dc6_size = 480;
  // The order is xmin, ymin, xmax, ymax, width, height. The corners take the extremes of a signed
  // 32-bit number, and 2 is what xmax - xmin + 1 gives for them modulo 2^32: -2147483648 -
  // 2147483647 + 1 = -4294967294, which wraps to 2.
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
  // The *_bits fields hold codes, not widths. The report prints the code and the width it stands
  // for: 5 gives 8 bits, 6 gives 10, 15 gives 32 and 0 gives 0.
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
  // Size and read position differ only for this stream, 904 against 900, so swapping the two
  // printed numbers would change the text.
  dir.pixel_code_and_displacment.size = 904;
  dir.pixel_code_and_displacment.cur_bit_num = 900;
  // Values of one, two and three digits check the column alignment. They fill the first row of the
  // table; the other 240 entries stay 0 and make the fifteen rows of zeros expected below.
  const int values[16] = {0, 12, 13, 20, 33, 40, 41, 42, 88, 90, 101, 102, 150, 151, 200, 255};
  for (int i = 0; i < 16; ++i) dir.pixel_values[i] = static_cast<uint8_t>(values[i]);

  dcc_frame_rec &f0 = rec->frame[0][0];
  f0.width = 0xFFFFFFFFu;  // "%lu": unsigned
  f0.height = 40;
  f0.xoffset = -12;
  f0.yoffset = -1;
  f0.optional_bytes = 3;
  // These bytes need a leading zero and upper-case digits to come out as "00 1F A0".
  uint8_t optional[3] = {0x00, 0x1F, 0xA0};
  f0.optional_byte_data = static_cast<uint8_t *>(malloc(3));
  memcpy(f0.optional_byte_data, optional, 3);
  f0.box = {-12, -40, 11, -1, 24, 40};
  // A frame's grid is a part of its direction's block of frame grids, which
  // the record owns.
  dcc_cell_rec *cells = dcc_new_cell_block(rec.get(), 0, 2);
  // Both cells start from zero, so only the x0 and y0 set next distinguish the first one.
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
  // The count is still printed as 2 while the data line ends right after its "=". The missing grid
  // likewise prints as 0 * 0 cells with a first cell at 0, 0.
  f1.optional_bytes = 2;
  f1.xoffset = -2;
  // box2 is this box measured from the direction's top left corner (-12, -40): xmin -2 + 12 = 10,
  // ymin 0 + 40 = 40, xmax 1 + 12 = 13, ymax 5 + 40 = 45.
  f1.box = {-2, 0, 1, 5, 4, 6};
  // The error text is printed as it stands, so the report ends without a line break when the text
  // does.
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
  // The block is a single byte and not null, so an empty data line can't be put down to a missing
  // block, and a walk over the full count would run far past its end.
  rec->frame[0][0].optional_byte_data = static_cast<uint8_t *>(calloc(1, 1));
  const std::string report = report_of(rec.get());
  EXPECT_NE(report.find("      optional_bytes = 2147483648\n"), std::string::npos);
  // The line break directly after "=" is what shows that no byte was listed.
  EXPECT_NE(report.find("      optional datas =\n"), std::string::npos);
}

// A frame's lines depend on that frame (and its direction) alone: in a
// direction of frames X then Y, Y's lines are those that Y prints as the only
// frame of the direction, numbered 1. Y is X with one printed fact changed,
// or X itself; X with optional bytes or without, Y with its own.
struct frame_pair_case {
  // Becomes the last part of the test's name, so it must be unique and hold only letters, digits
  // and underscores.
  const char *name;
  // Null leaves Y equal to X. The cell is passed separately because it lies outside the frame
  // record.
  void (*change)(dcc_frame_rec *y, dcc_cell_rec *y_cell);
  bool x_optional, y_optional;
};

// Overwrites the frame without freeing what it pointed to, so it is meant for frames of a fresh
// record. The cell must outlive the report, since the frame keeps only its address.
void set_frame(dcc_frame_rec *f, dcc_cell_rec *cell, bool optional) {
  *f = dcc_frame_rec{};
  f->variable0 = 7;
  f->width = 24;
  f->height = 40;
  f->xoffset = -12;
  f->yoffset = -1;
  f->coded_bytes = 300;
  f->bottom_up = 1;
  f->box = {-12, -40, 11, -1, 24, 40};
  *cell = dcc_cell_rec{};
  cell->x0 = 3;
  cell->y0 = 2;
  f->cell = cell;  // the test's own: the record's release leaves a frame's cells
  f->nb_cells_w = 6;
  f->nb_cells_h = 10;
  if (optional) {
    f->optional_bytes = 2;
    f->optional_byte_data = static_cast<uint8_t *>(malloc(2));
    f->optional_byte_data[0] = 0xAB;
    f->optional_byte_data[1] = 0x01;
  }
}

// The report of one direction of `frames` frames (1 or 2): X, then Y.
std::string report_of_frames(int frames, const frame_pair_case &c, dcc_cell_rec cells[2]) {
  test::record_ptr rec({});
  dcc_reset_tables();
  rec->directions = 1;
  rec->frames_per_dir = frames;
  dcc_direction_rec &dir = rec->direction[0];
  // Nonzero codes for all seven fields matter: in the DirectionAndFrames text, where the codes of
  // variable0 and coded_bytes are 0, the frames have no lines for those two.
  dir.variable0_bits = dir.width_bits = dir.height_bits = dir.xoffset_bits = dir.yoffset_bits =
      dir.optional_bytes_bits = dir.coded_bytes_bits = 9;
  // Larger than the frames' box on every side, so box2 starts at (8, 10) and the cases that move
  // an edge by one stay inside.
  dir.box = {-20, -50, 30, 10, 51, 61};
  // Y is the last frame: index 0 when alone, index 1 behind X.
  dcc_frame_rec *y = &rec->frame[0][frames - 1];
  if (frames == 2) set_frame(&rec->frame[0][0], &cells[0], c.x_optional);
  set_frame(y, &cells[1], c.y_optional);
  // Has to follow set_frame, which would wipe the change.
  if (c.change) c.change(y, &cells[1]);
  return report_of(rec.get());
}

// The lines of frame f, from its "frame" line to the next frame's or the
// error text's.
std::string frame_lines(const std::string &report, int f) {
  char start[32];
  snprintf(start, sizeof start, "\n   frame %3i\n", f);
  const size_t from = report.find(start);
  // This text can't match a frame's lines, so a missing frame fails the comparison and shows up in
  // its message.
  if (from == std::string::npos) return "no frame " + std::to_string(f);
  // Searching from the next character keeps the frame from finding its own heading.
  size_t to = report.find("\n   frame ", from + 1);
  if (to == std::string::npos) to = report.find("\ndcc_error[] :");
  return report.substr(from, to - from);
}

// Each change touches one field and leaves related ones alone: box_xmin keeps the width at 24, and
// no_grid keeps the 6 * 10 counts. A change that writes to optional_byte_data needs y_optional
// set, as the block is null otherwise.
const frame_pair_case frame_pair_cases[] = {
    {"the_same", nullptr, false, false},
    {"variable0", [](dcc_frame_rec *y, dcc_cell_rec *) { y->variable0 = 8; }, false, false},
    {"width", [](dcc_frame_rec *y, dcc_cell_rec *) { y->width = 25; }, false, false},
    {"height", [](dcc_frame_rec *y, dcc_cell_rec *) { y->height = 41; }, false, false},
    {"xoffset", [](dcc_frame_rec *y, dcc_cell_rec *) { y->xoffset = -11; }, false, false},
    {"yoffset", [](dcc_frame_rec *y, dcc_cell_rec *) { y->yoffset = 0; }, false, false},
    {"coded_bytes", [](dcc_frame_rec *y, dcc_cell_rec *) { y->coded_bytes = 301; }, false, false},
    {"bottom_up", [](dcc_frame_rec *y, dcc_cell_rec *) { y->bottom_up = 0; }, false, false},
    {"box_xmin", [](dcc_frame_rec *y, dcc_cell_rec *) { y->box.xmin = -13; }, false, false},
    {"box_ymin", [](dcc_frame_rec *y, dcc_cell_rec *) { y->box.ymin = -41; }, false, false},
    {"box_xmax", [](dcc_frame_rec *y, dcc_cell_rec *) { y->box.xmax = 12; }, false, false},
    {"box_ymax", [](dcc_frame_rec *y, dcc_cell_rec *) { y->box.ymax = 0; }, false, false},
    {"box_width", [](dcc_frame_rec *y, dcc_cell_rec *) { y->box.width = 25; }, false, false},
    {"box_height", [](dcc_frame_rec *y, dcc_cell_rec *) { y->box.height = 41; }, false, false},
    {"cells_w", [](dcc_frame_rec *y, dcc_cell_rec *) { y->nb_cells_w = 7; }, false, false},
    {"cells_h", [](dcc_frame_rec *y, dcc_cell_rec *) { y->nb_cells_h = 11; }, false, false},
    {"first_cell_x0", [](dcc_frame_rec *, dcc_cell_rec *cell) { cell->x0 = 4; }, false, false},
    {"first_cell_y0", [](dcc_frame_rec *, dcc_cell_rec *cell) { cell->y0 = 3; }, false, false},
    {"no_grid", [](dcc_frame_rec *y, dcc_cell_rec *) { y->cell = nullptr; }, false, false},
    {"optional_bytes_after_none", nullptr, false, true},
    {"none_after_optional_bytes", nullptr, true, false},
    {"other_optional_bytes", [](dcc_frame_rec *y, dcc_cell_rec *) { y->optional_byte_data[1] = 0x02; }, true, true},
};

class ReportFramePair : public ::testing::TestWithParam<frame_pair_case> {};

TEST_P(ReportFramePair, EachFramePrintsItsOwnLines) {
  // Shared by both runs; set_frame resets the cell each time, so a change made in the first run
  // doesn't carry over.
  dcc_cell_rec cells[2];
  std::string alone = frame_lines(report_of_frames(1, GetParam(), cells), 0);
  const std::string first = "\n   frame   0\n";
  // The replacement below cuts by length, so the heading must be confirmed first; this also stops
  // the test if the frame wasn't found.
  ASSERT_EQ(alone.compare(0, first.size(), first), 0) << alone;
  alone.replace(0, first.size(), "\n   frame   1\n");
  EXPECT_EQ(frame_lines(report_of_frames(2, GetParam(), cells), 1), alone);
}

INSTANTIATE_TEST_SUITE_P(Facts, ReportFramePair, ::testing::ValuesIn(frame_pair_cases),
                         [](const ::testing::TestParamInfo<frame_pair_case> &info) { return info.param.name; });

}  // namespace
