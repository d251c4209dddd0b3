// kovrast-pack through the built commands, in temporary folders, on files
// made by the project's writer: kovrast unpacks, kovrast-pack packs, kovrast
// unpacks again. An untouched folder comes back image for image and report
// for report; an edited one comes back as its edits, reduced only where a
// cell holds more than four colours; bad input is refused with its file named
// and nothing written.
#include <gtest/gtest.h>
#include <png.h>

#include <chrono>
#include <functional>

#include "colour_reduction.h"
#include "dcc_geometry.h"
#include "dcc_output_names.h"
#include "report_parser.h"
#include "unpacked_folders.h"

namespace {

using namespace pack_test;

// The command runs with `cwd` as its working directory, so the tests pass paths such as "first"
// and "packed.dcc", and the messages they look for name files as "first/report.txt", without the
// path of the temporary folder.
run_result pack(const std::vector<std::string> &args, const fs::path &cwd) { return run(KOVRAST_PACK_EXE, args, cwd); }

// Two directions of three frames each: the first with pixels and every width code at 11, the
// second with frames that have an offset and a coded_bytes value but no pixels. What the second
// direction holds can come back only through the report, as its images show nothing.
dcc_enc_file wide_codes_and_an_empty_direction() {
  dcc_enc_file file = small_animation(1, 3, 0);
  // Wider than this small animation needs, so a packer that chose its own codes would give another
  // report. The --smallest test starts from the same file to see these codes replaced.
  for (uint8_t &c : file.directions[0].width_codes) c = 11;
  dcc_enc_direction empty;
  for (int f = 0; f < 3; ++f) {
    dcc_enc_frame frame;
    frame.xoffset = -3;
    frame.coded_bytes = 5;
    empty.frames.push_back(frame);
  }
  file.directions.push_back(empty);
  return file;
}

// Each case goes through unpack, pack and decode in a fresh folder, and the second folder is
// compared with the first. The steps use ASSERT because each reads what the one before wrote; the
// helpers return an empty string on success and the reason otherwise.
TEST(PackEndToEnd, AnUntouchedFolderComesBackAsItWas) {
  struct round_trip {
    const char *name;
    dcc_enc_file file;
  };
  const round_trip cases[] = {
      {"two directions, every header field", small_animation(2, 4, 3)},
      {"no equal_cell stream", small_animation(1, 3, 1)},
      {"wide width codes and a direction without pixels", wide_codes_and_an_empty_direction()},
  };
  for (const round_trip &c : cases) {
    SCOPED_TRACE(c.name);
    temp_dir dir;
    ASSERT_EQ(unpack(c.file, dir.path, "first"), "");
    const run_result r = pack({"first", "packed.dcc"}, dir.path);
    ASSERT_EQ(r.status, 0) << r.err;
    // The text stops after "0 of", so the check holds whatever the total number of cells in the
    // case.
    EXPECT_NE(r.err.find("cells reduced to 4 colours: 0 of"), std::string::npos) << r.err;
    ASSERT_EQ(decode(dir.path / "packed.dcc", dir.path / "again"), "");
    EXPECT_EQ(same_images(dir.path / "first", dir.path / "again"), "");
    // Packing computes some report values anew, so without_recomputed() is applied to both texts
    // before they are compared; everything else has to be equal.
    EXPECT_EQ(without_recomputed(read_text(dir.path / "again" / "report.txt")),
              without_recomputed(read_text(dir.path / "first" / "report.txt")));
  }
}

TEST(PackEndToEnd, TheBundledExampleComesBackAsItWas) {
  temp_dir dir;
  std::vector<uint8_t> bytes = read_file(fs::path(KOVRAST_EXAMPLES_DIR) / "act1.dat");
  // 256 colours of three bytes each. The size is checked before the conversion, so that a wrong
  // file stops the test here and not later as a difference between images.
  ASSERT_EQ(bytes.size(), 768u);
  const palette8 palette = dcc_palette_from_file_bytes(bytes.data(), bytes.size());
  // Both decodes get the same palette as the one read above, so a difference between the two
  // folders can only come from the packing.
  ASSERT_EQ(decode(fs::path(KOVRAST_EXAMPLES_DIR) / "walker.dcc", dir.path / "walker", palette), "");
  ASSERT_EQ(pack({"walker", "walker.dcc"}, dir.path).status, 0);
  ASSERT_EQ(decode(dir.path / "walker.dcc", dir.path / "again", palette), "");
  EXPECT_EQ(same_images(dir.path / "walker", dir.path / "again"), "");
  EXPECT_EQ(without_recomputed(read_text(dir.path / "again" / "report.txt")),
            without_recomputed(read_text(dir.path / "walker" / "report.txt")));
}

// The expected header values come from the writer itself: the same file is encoded directly with
// smallest_flag set, and its statistics are compared with the report of what --smallest packed.
TEST(PackEndToEnd, SmallestChoosesTheWritersCodesAndFlags) {
  const dcc_enc_file file = wide_codes_and_an_empty_direction();
  dcc_enc_file smallest = file;
  for (dcc_enc_direction &d : smallest.directions) {
    d.smallest_flag = true;
    // Clears the codes of 11 that the fixture put in the first direction, so that they play no
    // part in the expected headers.
    for (uint8_t &c : d.width_codes) c = 0;
  }
  std::vector<uint8_t> bytes;
  std::vector<dcc_enc_direction_stats> stats;
  ASSERT_TRUE(dcc_encode_with_stats(smallest, &bytes, &stats, nullptr));

  temp_dir dir;
  // The folder is made from the file with the wide codes, not from `smallest`; the packer has to
  // reach the small codes from a report that lists the wide ones.
  ASSERT_EQ(unpack(file, dir.path, "first"), "");
  ASSERT_EQ(pack({"--smallest", "first", "small.dcc"}, dir.path).status, 0);
  ASSERT_EQ(decode(dir.path / "small.dcc", dir.path / "again"), "");
  EXPECT_EQ(same_images(dir.path / "first", dir.path / "again"), "");
  dcc_report r;
  report_problem problem;
  ASSERT_TRUE(parse_report(read_text(dir.path / "again" / "report.txt"), &r, &problem)) << problem.what;
  for (size_t d = 0; d < stats.size(); ++d) {
    EXPECT_EQ(r.facts.directions[d].compression_flag, stats[d].header.compression_flag) << "direction " << d;
    for (int i = 0; i < DCC_NB_FRAME_FIELDS; ++i)
      EXPECT_EQ(r.facts.directions[d].width_codes[i], stats[d].header.width_codes[i]) << "direction " << d;
  }
  // The sizes are compared, not the bytes. With the flags and codes checked above, an equal size
  // shows that the packed file is no longer than the writer's own.
  EXPECT_EQ(fs::file_size(dir.path / "small.dcc"), bytes.size());
}

// What packing must give for an edited frame image (in palette indexes): the
// frame box of the report grown to take in every non-zero pixel, cut into
// cells on the direction's grid, each cell of more than four colours reduced.
indexed_image expected_frame(const indexed_image &edit, const pack_direction_input &dir, const dcc_enc_frame &frame,
                             const colour_reducer &reducer) {
  // The edited image covers the whole direction box, so its pixel (0, 0) lies at (box.xmin,
  // box.ymin). The loops below add that corner to go from image to box coordinates, and `dx`, `dy`
  // take it off again.
  const dcc_box_rec box = pack_direction_box(dir);
  // Starting from the box in the report means that the result can grow but never shrink, even when
  // an edit clears the pixels along an edge.
  dcc_box_rec b = dcc_frame_box(frame);
  for (int32_t y = 0; y < edit.height; ++y)
    for (int32_t x = 0; x < edit.width; ++x)
      if (edit.at(x, y) != 0) {
        b.xmin = std::min(b.xmin, box.xmin + x), b.xmax = std::max(b.xmax, box.xmin + x);
        b.ymin = std::min(b.ymin, box.ymin + y), b.ymax = std::max(b.ymax, box.ymin + y);
      }
  // Starts as a copy of the edit, so pixels outside the frame box and cells of up to four colours
  // stay as painted. Cells carried over from an earlier frame are not considered here: one of five
  // or more colours is reduced even if the packer could keep it.
  indexed_image out = edit;
  const int32_t dx = b.xmin - box.xmin, dy = b.ymin - box.ymin;
  // The box limits are inclusive, hence the + 1. The offset goes in with the length because cells
  // are cut on the direction's grid, not from the frame's own edge: a frame that starts at dx = 2
  // is cut elsewhere than one at dx = 0.
  const dcc_pieces rows = dcc_frame_pieces(dy, b.ymax - b.ymin + 1), cols = dcc_frame_pieces(dx, b.xmax - b.xmin + 1);
  int32_t y0 = dy;
  for (int32_t r = 0; r < rows.count; ++r) {
    const int32_t ch = rows.size_of(r);
    int32_t x0 = dx;
    for (int32_t c = 0; c < cols.count; ++c) {
      const int32_t cw = cols.size_of(c);
      // Both buffers hold the cell row by row without gaps, so pixel (x, y) is at y * cw + x.
      // Cells differ in size, and so `cw` and `ch` are asked for each piece.
      std::vector<uint8_t> cell, reduced(static_cast<size_t>(cw * ch));
      for (int32_t y = 0; y < ch; ++y)
        for (int32_t x = 0; x < cw; ++x) cell.push_back(edit.at(x0 + x, y0 + y));
      // Four colours still fit, so only five or more go to the reducer, the same condition under
      // which the packer reports a reduced cell.
      if (colour_reducer::count_colours(cell.data(), cw * ch) > 4) {
        reducer.reduce(cell.data(), cw * ch, reduced.data());
        for (int32_t y = 0; y < ch; ++y)
          for (int32_t x = 0; x < cw; ++x) out.at(x0 + x, y0 + y) = reduced[static_cast<size_t>(y * cw + x)];
      }
      x0 += cw;
    }
    y0 += ch;
  }
  return out;
}

// Uses EXPECT, as gtest's ASSERT macros can't be used in a function that returns a value. After a
// failed parse the test is marked as failed but goes on with whatever `r` holds.
dcc_report report_of(const fs::path &folder) {
  dcc_report r;
  report_problem problem;
  EXPECT_TRUE(parse_report(read_text(folder / "report.txt"), &r, &problem)) << problem.line << ": " << problem.what;
  return r;
}

TEST(PackEndToEnd, PaintingOutsideAFrameGrowsItsBoxAndWidensItsCode) {
  temp_dir dir;
  ASSERT_EQ(unpack(small_animation(1, 3), dir.path, "first"), "");
  const dcc_report before = report_of(dir.path / "first");
  const pack_direction_input &d0 = before.facts.directions[0];
  const dcc_box_rec box0 = pack_direction_box(d0);
  // Code 3 stands for 4 bits, which hold widths up to 15. The next check makes sure that the
  // direction box is wider than that, so that growing the frame to fill it must change the code;
  // otherwise the last check of the test would prove nothing.
  ASSERT_EQ(d0.width_codes[1], 3) << "frames of 13 to 15 pixels take 4 bits";
  ASSERT_GT(box0.width, 15);

  // Two pixels in the far corners of the direction box, outside frame 1.
  const fs::path image = dir.path / "first" / "d00-f001.pcx";
  indexed_image edit = load_pcx_indexes(image);
  // Any non-zero index counts as a painted pixel. Two opposite corners are enough to stretch the
  // frame's box over the whole direction box, while the direction box itself stays the same, so
  // the other two frames need not change.
  edit.at(0, 0) = 33;
  edit.at(edit.width - 1, edit.height - 1) = 34;
  write_pcx(image, edit, test_palette());

  const run_result r = pack({"first", "packed.dcc"}, dir.path);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("frame boxes grown: 1"), std::string::npos) << r.err;
  ASSERT_EQ(decode(dir.path / "packed.dcc", dir.path / "again"), "");
  const colour_reducer reducer(test_palette());
  EXPECT_EQ(load_pcx_indexes(dir.path / "again" / "d00-f001.pcx").pixels,
            expected_frame(edit, d0, d0.frames[1], reducer).pixels);
  // Compared as whole files, not only as pixels: growing one frame must leave the images of its
  // neighbours the same to the byte.
  for (const char *untouched : {"d00-f000.pcx", "d00-f002.pcx"})
    EXPECT_EQ(read_file(dir.path / "again" / untouched), read_file(dir.path / "first" / untouched)) << untouched;

  const dcc_report after = report_of(dir.path / "again");
  const dcc_box_rec f1 = dcc_frame_box(after.facts.directions[0].frames[1]);
  EXPECT_EQ(std::make_tuple(f1.xmin, f1.ymin, f1.xmax, f1.ymax),
            std::make_tuple(box0.xmin, box0.ymin, box0.xmax, box0.ymax));
  EXPECT_EQ(after.facts.directions[0].width_codes[1], 4) << "a frame of " << box0.width << " pixels takes 6 bits";
}

// One direction of three frames of the same box, the last two the same.
dcc_enc_file still_figure() {
  dcc_enc_file file;
  dcc_enc_direction dir;
  for (int f = 0; f < 3; ++f) {
    dcc_enc_frame frame;
    // The three frames share this box, so it is also the direction box and the images are 16 x 12
    // pixels. Columns 0 and 1 and row 0 hold index 0; the rest is 60 in frame 0 and 61 in frames 1
    // and 2.
    frame.width = 16, frame.height = 12, frame.xoffset = -8, frame.yoffset = -1;
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 16; ++x) frame.pixels.push_back(x < 2 || y < 1 ? 0 : static_cast<uint8_t>(f == 0 ? 60 : 61));
    dir.frames.push_back(frame);
  }
  file.directions.push_back(dir);
  return file;
}

// A band of many palette colours over frames 1 and 2, saved as RGB PNG images
// beside their PCX images.
std::vector<indexed_image> paint_band(const fs::path &folder) {
  const palette8 p = test_palette();
  std::vector<indexed_image> edits;
  for (int f = 1; f <= 2; ++f) {
    indexed_image im = load_pcx_indexes(folder / dcc_frame_image_name(0, f, "pcx"));
    // The band lies inside the filled area, so it neither grows a box nor covers a zero pixel.
    // Indexes run from 100 to 116: row 4 has 115, 101, 104, 107 in columns 4 to 7, and row 5 has
    // 103, 106, 109, 112, already eight colours within one 4 x 4 block.
    for (int y = 2; y < 10; ++y)
      for (int x = 3; x < 13; ++x) im.at(x, y) = static_cast<uint8_t>(100 + (x * 3 + y * 5) % 17);
    png_layout s;
    s.width = im.width, s.height = im.height, s.colour_type = PNG_COLOR_TYPE_RGB;
    for (int y = 0; y < im.height; ++y) {
      std::vector<uint8_t> row;
      // Writes colours in place of indexes, so the packer has to find each pixel's palette index
      // itself. The PCX images keep their old content, which is what makes the two kinds differ.
      for (int x = 0; x < im.width; ++x) row.insert(row.end(), {p[im.at(x, y)].r, p[im.at(x, y)].g, p[im.at(x, y)].b});
      s.rows.push_back(row);
    }
    write_png(folder / dcc_frame_image_name(0, f, "png"), s);
    edits.push_back(im);
  }
  return edits;
}

TEST(PackEndToEnd, CellsOfMoreThanFourColoursAreReducedAlikeAndTheRestKept) {
  temp_dir dir;
  ASSERT_EQ(unpack(still_figure(), dir.path, "first"), "");
  const dcc_report before = report_of(dir.path / "first");
  const std::vector<indexed_image> edits = paint_band(dir.path / "first");

  // Edited later than kovrast wrote the PCX images: the PNG images are read, and said so.
  for (int f = 1; f <= 2; ++f) {
    const fs::path pcx = dir.path / "first" / dcc_frame_image_name(0, f, "pcx");
    // Sets the times explicitly, since files written one right after the other may carry equal
    // times, and a differing pair with equal times is refused, not resolved. The two seconds also
    // stay visible on file systems with coarse time stamps.
    fs::last_write_time(dir.path / "first" / dcc_frame_image_name(0, f, "png"),
                        fs::last_write_time(pcx) + std::chrono::seconds(2));
  }
  const run_result both = pack({"first", "later.dcc"}, dir.path);
  EXPECT_EQ(both.status, 0) << both.err;
  // One string for both lines, so the messages must follow each other directly and in frame order.
  EXPECT_NE(both.err.find("kovrast-pack: first/d00-f001.png: differs from d00-f001.pcx; read as the one modified "
                          "later (--images pcx reads the other)\n"
                          "kovrast-pack: first/d00-f002.png: differs from d00-f002.pcx; read as the one modified "
                          "later (--images pcx reads the other)\n"),
            std::string::npos)
      << both.err;
  const run_result r = pack({"--images", "png", "first", "packed.dcc"}, dir.path);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("cells reduced to 4 colours: "), std::string::npos) << r.err;
  // The colon before and the space after the 0 make this match a count of exactly zero and not,
  // for example, 10.
  EXPECT_EQ(r.err.find("cells reduced to 4 colours: 0 "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("PSNR"), std::string::npos) << r.err;
  ASSERT_EQ(decode(dir.path / "packed.dcc", dir.path / "again"), "");
  // Choosing the PNG images by their later time and by option must give the same file, byte for
  // byte.
  EXPECT_EQ(read_file(dir.path / "later.dcc"), read_file(dir.path / "packed.dcc"));

  const colour_reducer reducer(test_palette());
  const pack_direction_input &d0 = before.facts.directions[0];
  const indexed_image got1 = load_pcx_indexes(dir.path / "again" / "d00-f001.pcx");
  const indexed_image got2 = load_pcx_indexes(dir.path / "again" / "d00-f002.pcx");
  EXPECT_EQ(got1.pixels, expected_frame(edits[0], d0, d0.frames[1], reducer).pixels);
  EXPECT_EQ(got2.pixels, got1.pixels) << "equal cells of consecutive frames came out otherwise";
  // Reduction may change which colour a pixel gets, but index 0 has to stay 0 and no other index
  // may become 0, or the figure's outline would change.
  for (size_t i = 0; i < got1.pixels.size(); ++i) ASSERT_EQ(got1.pixels[i] == 0, edits[0].pixels[i] == 0) << i;
  // Without this, the comparison with expected_frame() would also pass if the band had needed no
  // reduction at all.
  EXPECT_NE(got1.pixels, edits[0].pixels) << "no cell reduced";

  const run_result exact = pack({"--exact", "--images=png", "first", "exact.dcc"}, dir.path);
  EXPECT_EQ(exact.status, 1);
  EXPECT_NE(exact.err.find("kovrast-pack: first/d00-f001.png: the cell at ("), std::string::npos) << exact.err;
  EXPECT_NE(exact.err.find("(--exact)"), std::string::npos) << exact.err;
  EXPECT_FALSE(fs::exists(dir.path / "exact.dcc"));
}

// Frame 2 carries over a cell of six colours: four of frame 0's, and a
// column that frame 1 drew over its last one. The buffer grid of the 9-pixel
// wide direction box is cut at column 4; frames 0 and 2 are one cell of 5 x 4
// from column 0, frame 1 one cell of 5 x 4 from column 4.
dcc_enc_file six_colours_carried() {
  dcc_enc_file file;
  dcc_enc_direction dir;
  // Frame 0 uses indexes 1 to 4 and frame 1 uses 5 to 8. Column 4 of frame 2 repeats the first
  // column of frame 1, 5 + 2y % 4, which is 5, 7, 5, 7 from top to bottom; with 1 to 4 in columns
  // 0 to 3 that makes six colours.
  auto colour = [](int f, int x, int y) { return static_cast<uint8_t>(f == 0 ? 1 + (x + y) % 4 : 5 + (x + 2 * y) % 4); };
  for (int f = 0; f < 3; ++f) {
    dcc_enc_frame frame;
    frame.width = 5, frame.height = 4, frame.bottom_up = 1, frame.xoffset = f == 1 ? 4 : 0;
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 5; ++x) frame.pixels.push_back(f == 2 ? (x < 4 ? colour(0, x, y) : colour(1, 0, y)) : colour(f, x, y));
    dir.frames.push_back(frame);
  }
  file.directions.push_back(dir);
  return file;
}

TEST(PackEndToEnd, ALaterFrameThatCarriesACellOfMoreColoursThanAnEditLeftIsTold) {
  temp_dir dir;
  ASSERT_EQ(unpack(six_colours_carried(), dir.path, "first"), "");
  // Accepted even with --exact: the six colours are already in place from frames 0 and 1, so the
  // cell is carried over and nothing has to be reduced.
  const run_result untouched = pack({"--exact", "first", "same.dcc"}, dir.path);
  ASSERT_EQ(untouched.status, 0) << untouched.err;
  EXPECT_EQ(untouched.err.find("frames changed"), std::string::npos) << untouched.err;

  // Frame 1 edited where frame 2 carries from it: frame 1 keeps four colours,
  // frame 2's cell of six can no longer be carried.
  const fs::path image = dir.path / "first" / "d00-f001.pcx";
  indexed_image edit = load_pcx_indexes(image);
  // Column 4 of the image is column 0 of frame 1, where the index is 5. The new value 6 is already
  // among frame 1's indexes 5 to 8, so that frame keeps four colours, while frame 2 still wants 5
  // there.
  ASSERT_EQ(edit.at(4, 0), 5);
  edit.at(4, 0) = 6;
  write_pcx(image, edit, test_palette());
  const run_result r = pack({"first", "packed.dcc"}, dir.path);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("kovrast-pack: cells reduced to 4 colours: 1 of 3 "), std::string::npos) << r.err;
  const size_t at = r.err.find("kovrast-pack: frames changed where a cell of five or more colours no longer matches "
                               "the one it is carried over from (a cell holds four colours unless carried): "
                               "d00-f002 (");
  ASSERT_NE(at, std::string::npos) << r.err;
  const size_t line_end = r.err.find('\n', at);
  // " pixels)" is eight characters long. Finding it at the end of the line shows that the list of
  // frames is complete and closed.
  EXPECT_EQ(r.err.substr(line_end - 8, 8), " pixels)") << r.err;
  EXPECT_EQ(r.err.find("d00-f001 ("), std::string::npos) << r.err;

  ASSERT_EQ(decode(dir.path / "packed.dcc", dir.path / "again"), "");
  EXPECT_EQ(load_pcx_indexes(dir.path / "again" / "d00-f001.pcx").pixels, edit.pixels);
  const indexed_image before = load_pcx_indexes(dir.path / "first" / "d00-f002.pcx");
  const indexed_image after = load_pcx_indexes(dir.path / "again" / "d00-f002.pcx");
  // Counts the pixels of frame 2 that really differ after the round trip; the number told in the
  // message has to be the same, not just present.
  int changed = 0;
  for (size_t i = 0; i < before.pixels.size(); ++i) changed += before.pixels[i] != after.pixels[i];
  EXPECT_GT(changed, 0);
  EXPECT_NE(r.err.find("d00-f002 (" + std::to_string(changed) + " pixels)"), std::string::npos) << r.err;
}

TEST(PackEndToEnd, BadInputIsRefusedWithItsFileAndNothingWritten) {
  // Each case starts from a valid folder and spoils one thing in it. `what` is the text expected
  // in the error output, and it also decides whether the command gets --exact.
  struct bad {
    const char *name;
    std::function<void(const fs::path &folder)> spoil;
    std::string out;  // the output path, from the temporary folder
    std::string what;
  };
  const bad cases[] = {
      {"no report", [](const fs::path &f) { fs::remove(f / "report.txt"); }, "out.dcc",
       "kovrast-pack: first/report.txt: no report: No such file or directory"},
      {"the report of a failed run",
       [](const fs::path &f) { write_text(f / "report.txt", read_text(f / "report.txt") + "dcc_frames() : broken\n"); },
       "out.dcc", "the run failed: dcc_frames() : broken"},
      {"a line that does not parse",
       [](const fs::path &f) {
         std::string text = read_text(f / "report.txt");
         // The 18 characters are the whole "tag            = 7", replaced by a text of the same
         // length, so only the value is spoiled and the line keeps its number, 5.
         text.replace(text.find("tag            = 7"), 18, "tag            = x");
         write_text(f / "report.txt", text);
       },
       "out.dcc", "kovrast-pack: first/report.txt:5: this line does not parse: \"tag            = x\""},
      {"a missing frame image", [](const fs::path &f) { fs::remove(f / "d01-f002.pcx"); }, "out.dcc",
       "kovrast-pack: first/d01-f002.pcx: missing frame image"},
      {"an image of another size", [](const fs::path &f) { write_pcx(f / "d00-f001.pcx", indexed_image(5, 6), test_palette()); },
       "out.dcc", "kovrast-pack: first/d00-f001.pcx: the image is 5 x 6 pixels, its direction box "},
      {"an image that cannot be read", [](const fs::path &f) { write_text(f / "d00-f003.png", "no picture"); },
       "out.dcc", "kovrast-pack: first/d00-f003.png: not a PNG image"},
      {"a PCX image whose header promises pixels it does not hold",
       [](const fs::path &f) {
         std::vector<uint8_t> bytes = read_file(f / "d00-f001.pcx");
         // A PCX header takes 128 bytes, and the palette at the end 769: one marker byte and 256
         // colours of three bytes.
         bytes.erase(bytes.begin() + 128, bytes.end() - 769);  // the header and the palette only
         write_file(f / "d00-f001.pcx", bytes);
       },
       "out.dcc", "kovrast-pack: first/d00-f001.pcx: the PCX image's data ends in line 1 of "},
      {"no palette file", [](const fs::path &f) { fs::remove(f / "act1.dat"); }, "out.dcc",
       "kovrast-pack: first/act1.dat: no palette file"},
      {"a PCX and a PNG image that differ, modified at the same time",
       [](const fs::path &f) {
         indexed_image im = load_pcx_indexes(f / "d00-f001.pcx");
         // Picks 41 when the pixel is already 40, so the two images are sure to differ whatever
         // the fixture holds there.
         im.at(0, 0) = static_cast<uint8_t>(im.at(0, 0) == 40 ? 41 : 40);
         const palette8 p = test_palette();
         png_layout s;
         s.width = im.width, s.height = im.height, s.colour_type = PNG_COLOR_TYPE_PALETTE;
         s.palette.assign(p.begin(), p.end());
         for (int y = 0; y < im.height; ++y)
           s.rows.emplace_back(im.pixels.begin() + y * im.width, im.pixels.begin() + (y + 1) * im.width);
         write_png(f / "d00-f001.png", s);
         // Takes away the only thing that would decide between the two images, so the packer has
         // to refuse and ask for --images.
         fs::last_write_time(f / "d00-f001.png", fs::last_write_time(f / "d00-f001.pcx"));
       },
       "out.dcc",
       "kovrast-pack: first/d00-f001.png: differs from d00-f001.pcx, modified at the same time; --images pcx or "
       "--images png picks which kind to read\n"},
      {"a cell of five colours with --exact",
       [](const fs::path &f) {
         // A cell of five colours that no earlier cell can carry, in the first frame.
         indexed_image im = load_pcx_indexes(f / "d00-f000.pcx");
         // Fills the 4 x 4 block in the corner of the direction box with indexes 100 to 104, so
         // the frame box reaches (0, 0) and its first cell is this block. As nothing is drawn
         // before frame 0, the cell can't be carried over.
         for (int i = 0; i < 16; ++i) im.at(i % 4, i / 4) = static_cast<uint8_t>(100 + i % 5);
         write_pcx(f / "d00-f000.pcx", im, test_palette());
       },
       "out.dcc", "kovrast-pack: first/d00-f000.pcx: the cell at (0, 0), 4 x 4 pixels, holds 5 colours; a cell "
                  "holds at most 4 (--exact)\n"},
      {"an output path that cannot be written", [](const fs::path &) {}, "nowhere/out.dcc",
       "kovrast-pack: nowhere/out.dcc: can't be written: No such file or directory"},
  };
  for (const bad &c : cases) {
    SCOPED_TRACE(c.name);
    temp_dir dir;
    ASSERT_EQ(unpack(small_animation(2, 4), dir.path, "first"), "");
    c.spoil(dir.path / "first");
    const std::vector<uint8_t> old = {'o', 'l', 'd'};
    // Puts a file where the output would go, to see that a refusal leaves it alone. The case with
    // "nowhere" has a folder that doesn't exist, and there the count of entries alone shows that
    // nothing was made.
    if (c.out == "out.dcc") write_file(dir.path / "out.dcc", old);
    // Counted after the spoiling and after the old output file is written, so a different number
    // at the end can only come from the packer, for example from a temporary file left beside the
    // output.
    const auto before = std::distance(fs::directory_iterator(dir.path), fs::directory_iterator());
    const bool exact = std::string(c.what).find("(--exact)") != std::string::npos;
    const run_result r = exact ? pack({"--exact", "first", c.out}, dir.path) : pack({"first", c.out}, dir.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.what), std::string::npos) << r.err;
    if (c.out == "out.dcc") {
      EXPECT_EQ(read_file(dir.path / "out.dcc"), old) << "the file already there is changed";
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), before)
        << "a file is left behind";
  }
}

TEST(PackEndToEnd, CommandLine) {
  struct call {
    std::vector<std::string> args;
    int status;
    std::string out, err;  // parts of standard output and error
  };
  // Status 2 is for a command line that is refused, 1 for one that is accepted but fails. Folder
  // "a" doesn't exist, so a complaint about a/report.txt shows that the options and operands were
  // read as meant. An empty expected text is found in any output and so checks nothing.
  const call cases[] = {
      {{"--help"}, 0, "usage: kovrast-pack [--exact] [--smallest] [--images pcx|png] [--from-sheet] FOLDER OUT.dcc",
       ""},
      {{"--version"}, 0, "kovrast-pack 1.0\n", ""},
      {{"--fast", "a", "b.dcc"}, 2, "", "kovrast-pack: unknown option '--fast'"},
      {{"--images", "gif", "a", "b.dcc"}, 2, "", "kovrast-pack: --images takes pcx or png, not 'gif'"},
      {{"--from-sheet", "--images", "png", "a", "b.dcc"}, 2, "",
       "kovrast-pack: --images picks among frame images, which --from-sheet does not read"},
      {{"a"}, 2, "", "usage: kovrast-pack"},
      {{"a", "b.dcc", "c"}, 2, "", "kovrast-pack: too many operands"},
      {{"-x", "a", "b.dcc"}, 2, "", "kovrast-pack: unknown option '-x'"},
      {{"--exact=yes", "a", "b.dcc"}, 2, "", "kovrast-pack: --exact takes no value"},
      {{"a", "b.dcc", "--images"}, 2, "", "kovrast-pack: --images needs pcx or png"},
      {{"a", "b.dcc", "--images=png", "c"}, 2, "", "kovrast-pack: too many operands"},
      // Options anywhere: the operands are read, whatever their place.
      {{"a", "--exact", "b.dcc"}, 1, "", "kovrast-pack: a/report.txt: no report"},
      {{"a", "b.dcc", "--images", "png", "--smallest"}, 1, "", "kovrast-pack: a/report.txt: no report"},
      // "--" ends them.
      {{"--exact", "--", "--smallest", "b.dcc"}, 1, "", "kovrast-pack: --smallest/report.txt: no report"},
  };
  // One folder serves all the calls, since none of them gets as far as writing a file.
  temp_dir dir;
  for (const call &c : cases) {
    SCOPED_TRACE(c.args.front());
    const run_result r = pack(c.args, dir.path);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
}

}  // namespace
