// Packing from memory: files made by the writer, read back by the tests' own
// reader (which draws the frames as the decoder does), packed from what the
// reader gives, as kovrast-pack packs what kovrast gives, and read back
// again; the refusals as values.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "dcc_fixture_carried.h"
#include "dcc_fixture_reader.h"
#include "dcc_pack.h"
#include "palettes.h"

namespace {

// What kovrast's report and images give of a file, as the packing takes it.
// (The test reader has records of its own, so that it stays independent of
// the writer: its fields are copied here.)
pack_file_input facts_of(const dcc_fixture_file &file) {
  pack_file_input in;
  // The braces fill facts by position, so the values have to stay in the order of its members.
  in.facts = {file.file_signature, file.version, file.directions, file.frames_per_dir, file.tag, file.final_dc6_size};
  for (const dcc_fixture_direction &d : file.dirs) {
    pack_direction_input dir;
    dir.compression_flag = d.compression_flag;
    dir.outsize_coded = d.outsize_coded;
    for (int i = 0; i < DCC_NB_FRAME_FIELDS; ++i) dir.width_codes[i] = static_cast<uint8_t>(d.width_codes[i]);
    for (const dcc_fixture_frame_header &h : d.frames) {
      dcc_enc_frame f;
      f.xoffset = h.xoffset, f.yoffset = h.yoffset, f.bottom_up = h.bottom_up;
      f.width = h.width, f.height = h.height;
      f.variable0 = h.variable0, f.coded_bytes = h.coded_bytes;
      f.set_optional(h.optional_data);
      dir.frames.push_back(f);
    }
    // A box without width or height has no pixels to give. Such a direction gets no images at all,
    // rather than an empty one for each frame.
    if (d.box.width > 0 && d.box.height > 0)
      for (const dcc_enc_image &image : d.images) dir.images.push_back(image.pixels);
    in.directions.push_back(std::move(dir));
  }
  return in;
}

// Frame cells (as the decoder cuts the frames) of more than four colours.
int many_coloured_cells(const dcc_fixture_direction &d) {
  int n = 0;
  for (size_t f = 0; f < d.frames.size(); ++f) {
    dcc_frame_facts header = {};
    header.xoffset = d.frames[f].xoffset, header.yoffset = d.frames[f].yoffset;
    header.bottom_up = d.frames[f].bottom_up;
    header.width = d.frames[f].width, header.height = d.frames[f].height;
    // dcc_frame_box() settles whether yoffset is the top or the bottom row. The fields copied
    // above are the geometry it works from; the rest of header stays zero.
    const dcc_box_rec b = dcc_frame_box(header);
    int32_t y0 = b.ymin - d.box.ymin;
    // Both loops move the start from which the cut was computed. This works because a range-for
    // evaluates dcc_fixture_cut() once, before the first pass. x0 is set anew for each row of
    // cells.
    for (int32_t h : dcc_fixture_cut(y0, b.height)) {
      int32_t x0 = b.xmin - d.box.xmin;
      for (int32_t w : dcc_fixture_cut(x0, b.width)) {
        bool seen[256] = {};
        int colours = 0;
        for (int32_t y = 0; y < h; ++y)
          for (int32_t x = 0; x < w; ++x) {
            // The image covers the direction box, not the frame, so its rows are box.width apart
            // and x0 and y0 count from the corner of the box. What is counted is the picture as
            // drawn, including pixels that earlier frames left there.
            const uint8_t p = d.images[f].pixels[static_cast<size_t>(y0 + y) * d.box.width + x0 + x];
            if (!seen[p]) seen[p] = true, ++colours;
          }
        n += colours > 4;
        x0 += w;
      }
      y0 += h;
    }
  }
  return n;
}

TEST(Pack, EveryFileTheDecoderDrawsPacksBackExactly) {
  const palette8 palette = test::distinct_palette();
  int carried_many = 0;
  for (uint32_t seed = 1; seed <= 1500; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const dcc_enc_file file = dcc_fixture_carried_animation(seed, dcc_fixture_carried_options());
    std::vector<uint8_t> bytes;
    std::string message;
    ASSERT_TRUE(dcc_encode(file, &bytes, &message)) << message;
    dcc_fixture_file first;
    ASSERT_TRUE(dcc_fixture_read(bytes, &first, &message)) << message;
    // The writer refuses a frame cell of more than four colours, yet a drawn image can show one
    // where pixels carried over from earlier frames meet. The packing cannot code such a cell as
    // one entry and has to find the carrying again, so the test counts how many it meets.
    for (const dcc_fixture_direction &d : first.dirs) carried_many += many_coloured_cells(d);

    pack_options options;
    // exact turns a reduction of colours into a refusal, so success here means that the packing
    // found a way to draw the images as they are.
    options.exact = true;
    std::vector<uint8_t> packed;
    pack_summary summary;
    pack_error error;
    ASSERT_TRUE(pack_file(facts_of(first), palette, options, &packed, &summary, &error))
        << "direction " << error.direction << ", frame " << error.frame << ": " << error.text;
    EXPECT_EQ(summary.cells_reduced, 0);
    EXPECT_EQ(summary.boxes_grown, 0);
    dcc_fixture_file again;
    // The drawn images are compared, not packed with bytes: the packing may reach the same
    // pictures by other entries.
    ASSERT_TRUE(dcc_fixture_read(packed, &again, &message)) << message;
    ASSERT_EQ(again.dirs.size(), first.dirs.size());
    for (size_t d = 0; d < first.dirs.size(); ++d) {
      EXPECT_EQ(again.dirs[d].compression_flag, first.dirs[d].compression_flag);
      ASSERT_EQ(again.dirs[d].images.size(), first.dirs[d].images.size());
      for (size_t f = 0; f < first.dirs[d].images.size(); ++f)
        ASSERT_TRUE(again.dirs[d].images[f].pixels == first.dirs[d].images[f].pixels)
            << "direction " << d << ", frame " << f << " differs";
    }
  }
  EXPECT_GT(carried_many, 50) << "the animations hardly carry cells of more than four colours";
}

// The input of a random file, as the packing gets it from an unpacked folder.
pack_file_input input_of(uint32_t seed, int max_directions = 2) {
  dcc_fixture_carried_options options;
  options.max_directions = max_directions;
  std::vector<uint8_t> bytes;
  dcc_fixture_file read;
  std::string message;
  // EXPECT is needed here, because an ASSERT returns without a value and does not compile in a
  // function that has to return one. After a failure the function goes on and gives back whatever
  // was read.
  EXPECT_TRUE(dcc_encode(dcc_fixture_carried_animation(seed, options), &bytes, &message)) << message;
  EXPECT_TRUE(dcc_fixture_read(bytes, &read, &message)) << message;
  return facts_of(read);
}

uint32_t le32(const std::vector<uint8_t> &b, size_t at) {
  return b[at] | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
}

TEST(Pack, ADirectionPackedAloneIsItsPartOfTheFile) {
  pack_file_input in;
  // Seeds are tried until one gives three directions, the most that is asked for. Nothing else
  // ends the loop, so a change to the generator has to leave such a seed.
  for (uint32_t seed = 1; in.directions.size() < 3; ++seed) in = input_of(seed, 3);
  std::vector<uint8_t> dcc;
  pack_summary whole, sum;
  pack_error error;
  ASSERT_TRUE(pack_file(in, test::distinct_palette(), pack_options(), &dcc, &whole, &error)) << error.text;
  for (size_t d = 0; d < in.directions.size(); ++d) {
    std::vector<uint8_t> bytes;
    pack_summary one;
    ASSERT_TRUE(pack_direction(in.directions[d], test::distinct_palette(), pack_options(), &bytes, &one, &error)) << error.text;
    // The offset table follows the 15 bytes of fixed header, 4 bytes for each direction. A
    // direction ends where the next one begins, and the last at the end of the file. The bytes can
    // be equal only if nothing in a direction depends on its place in the file.
    const size_t start = le32(dcc, 15 + 4 * d);
    const size_t end = d + 1 < in.directions.size() ? le32(dcc, 15 + 4 * (d + 1)) : dcc.size();
    EXPECT_TRUE(std::vector<uint8_t>(dcc.begin() + static_cast<std::ptrdiff_t>(start),
                                     dcc.begin() + static_cast<std::ptrdiff_t>(end)) == bytes)
        << "direction " << d;
    pack_add(&sum, one);
  }
  EXPECT_EQ(sum.frames, whole.frames);
  EXPECT_EQ(sum.images, whole.images);
  EXPECT_EQ(sum.cells, whole.cells);
}

// Gives every 4 x 4 tile of the image of frame f of direction d sixteen colours.
void paint_noise(pack_file_input *in, size_t d, size_t f) {
  pack_direction_input &dir = in->directions[d];
  const size_t w = static_cast<size_t>(pack_direction_box(dir).width);
  // The colour is 1 + column + 4 * row inside the tile, so 1 to 16: pixel (5, 2) gets 1 + 1 + 8 =
  // 10. The tiles are counted from the corner of the box. An empty image skips the loop, so w is
  // not used as a divisor when it is 0.
  for (size_t i = 0; i < dir.images[f].size(); ++i) dir.images[f][i] = static_cast<uint8_t>(1 + i % w % 4 + 4 * (i / w % 4));
}

// Four frames of 600 x 600 pixels, every cell new in every frame: more
// pixel-buffer entries than a direction holds.
pack_file_input too_many_entries() {
  pack_file_input in;
  in.facts.directions = 1;
  in.facts.frames_per_dir = 4;
  pack_direction_input d;
  d.compression_flag = 3;
  // 600 x 600 pixels are 150 * 150 = 22500 cells, 90000 over four frames. Each frame has a colour
  // of its own, 10 to 13, so the equal-cell stream of flag 3 cannot save an entry.
  for (int f = 0; f < 4; ++f) {
    dcc_enc_frame frame;
    frame.bottom_up = 1;
    frame.width = frame.height = 600;
    d.frames.push_back(frame);
    d.images.push_back(std::vector<uint8_t>(600 * 600, static_cast<uint8_t>(10 + f)));
  }
  in.directions.push_back(d);
  return in;
}

TEST(Pack, RefusalsAreValuesThatNameTheirPlace) {
  struct refusal {
    const char *name;
    // spoil damages a sound input in place. direction and frame are what the error has to name,
    // with -1 where the fault belongs to no single one.
    std::function<void(pack_file_input *)> spoil;
    bool exact;
    int direction, frame;
    pack_fault fault;
    const char *text;
  };
  const refusal cases[] = {
      {"a cell that only a reduction can draw, with exact", [](pack_file_input *in) { paint_noise(in, 0, 1); }, true, 0, 1,
       pack_fault::colours, "), 4 x 4 pixels, holds 16 colours; a cell holds at most 4"},
      {"a frame box past 32-bit coordinates", [](pack_file_input *in) { in->directions[0].frames[1].xoffset = INT32_MAX; },
       false, 0, 1, pack_fault::input, "the frame's offsets and size put its box past 32-bit coordinates"},
      {"optional bytes that the header does not count",
       [](pack_file_input *in) { in->directions[0].frames[2].optional.push_back(7); }, false, 0, 2, pack_fault::input,
       "optional bytes where optional_bytes is "},
      {"a header that counts other directions", [](pack_file_input *in) { in->facts.directions = 2; }, false, -1, -1,
       pack_fault::input, "1 directions where the header has 2"},
      {"a direction box side past what the decoder makes",
       [](pack_file_input *in) {
         pack_direction_input &d = in->directions[0];
         d.frames.resize(1);
         d.frames[0].width = 65536, d.frames[0].height = 1;
         d.frames[0].xoffset = 0, d.frames[0].yoffset = 0, d.frames[0].bottom_up = 0;
         d.images.clear();  // refused before the images are looked at
         in->facts.frames_per_dir = 1;
       },
       false, 0, -1, pack_fault::input,
       "the direction box of 65536 x 1 pixels is wider or higher than the 65535 pixels a side of a bitmap that the "
       "decoder makes"},
      {"frames past the decoder's memory",
       [](pack_file_input *in) {
         pack_direction_input &d = in->directions[0];
         d.frames.resize(2);
         d.frames[0].width = d.frames[0].height = 1;
         d.frames[0].xoffset = 0, d.frames[0].yoffset = 0, d.frames[0].bottom_up = 1;
         d.frames[1] = d.frames[0];
         d.frames[1].xoffset = d.frames[1].yoffset = 60000;
         d.images.clear();
         in->facts.frames_per_dir = 2;
       },
       false, 0, -1, pack_fault::input,
       "its 2 frames of 60001 x 60001 pixels take more than the 2146435072 bytes that decoding holds"},
      {"a frame of more cells than a direction has entries",
       [](pack_file_input *in) {
         pack_direction_input &d = in->directions[0];
         d.frames.resize(1);
         // 1200 x 1200 pixels are 300 * 300 = 90000 cells, too many for one frame by itself, so
         // the error can name frame 0. In the last case four frames pass the limit together, and
         // the error names the direction alone.
         d.frames[0].width = d.frames[0].height = 1200;
         d.frames[0].xoffset = 0, d.frames[0].yoffset = 0, d.frames[0].bottom_up = 1;
         d.images.clear();
         in->facts.frames_per_dir = 1;
       },
       false, 0, 0, pack_fault::input, "makes 90000 cells, more than the 85000 pixel-buffer entries of a direction"},
      {"an image of another size", [](pack_file_input *in) { in->directions[0].images[2].pop_back(); }, false, 0, 2,
       pack_fault::input, "an image of "},
      {"a missing image", [](pack_file_input *in) { in->directions[0].images.pop_back(); }, false, 0, -1,
       pack_fault::input, " images for "},
      {"more directions than a file holds",
       [](pack_file_input *in) {
         in->directions.resize(33, in->directions[0]);
         // The header count goes up with the vector, so that the two agree and the limit of 32 is
         // the reason left to refuse.
         in->facts.directions = 33;
       },
       false, -1, -1, pack_fault::input,
       "33 directions, a DCC file holds at most 32"},
      {"more pixel-buffer entries than the decoder holds", [](pack_file_input *in) { *in = too_many_entries(); }, false,
       0, -1, pack_fault::writer, "90000 pixel-buffer entries needed, the decoder holds 85000"},
  };
  for (const refusal &c : cases) {
    SCOPED_TRACE(c.name);
    pack_file_input in = input_of(5, 1);
    // The cases reach as far as frame 2, so seed 5 has to give three frames or more. If the
    // generator changes, the test stops here instead of indexing past the end.
    ASSERT_GE(in.directions[0].frames.size(), 3u);
    c.spoil(&in);
    pack_options options;
    options.exact = c.exact;
    std::vector<uint8_t> dcc;
    pack_summary summary;
    pack_error error;
    ASSERT_FALSE(pack_file(in, test::distinct_palette(), options, &dcc, &summary, &error));
    EXPECT_EQ(error.direction, c.direction);
    EXPECT_EQ(error.frame, c.frame);
    EXPECT_EQ(error.fault, c.fault);
    EXPECT_NE(error.text.find(c.text), std::string::npos) << error.text;
    EXPECT_EQ(error.text.find('\n'), std::string::npos) << error.text;
  }
}

// One direction of 4 x 4 frames at one place, every frame's image given.
pack_direction_input still_frames(const std::vector<std::vector<uint8_t>> &images) {
  pack_direction_input d;
  d.compression_flag = 3;
  for (size_t f = 0; f < images.size(); ++f) {
    dcc_enc_frame frame;
    // A 4 x 4 box at one place is a single cell, so a frame is either carried whole or coded as
    // one entry, and flag 3 makes the carrying possible.
    frame.width = frame.height = 4, frame.bottom_up = 1;
    d.frames.push_back(frame);
    d.images.push_back(images[f]);
  }
  return d;
}

TEST(Pack, FramesWhoseCellsOfManyColoursNoLongerMatchWhatTheyCarryAreTold) {
  std::vector<uint8_t> four(16), six(16);
  // 1 + i % 6 puts six colours into the cell, two more than an entry holds, while 1 + i % 4 gives
  // four and needs no reduction.
  for (size_t i = 0; i < 16; ++i) four[i] = static_cast<uint8_t>(1 + i % 4), six[i] = static_cast<uint8_t>(1 + i % 6);
  struct frames_case {
    const char *name;
    std::vector<std::vector<uint8_t>> images;
    std::vector<int> told;  // the frames told, by number
  };
  const frames_case cases[] = {
      // Frame 1's cell of six colours does not match frame 0's; frame 2's
      // matches frame 1's as given, and differs only by frame 1's reduction.
      {"six colours after four, held", {four, six, six}, {1}},
      // Frame 2 goes back to frame 0's four colours: an entry of its own.
      {"six colours between fours", {four, six, four}, {1}},
      {"four colours throughout", {four, four, four}, {}},
  };
  for (const frames_case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes;
    pack_summary summary;
    pack_error error;
    ASSERT_TRUE(pack_direction(still_frames(c.images), test::distinct_palette(), pack_options(), &bytes, &summary,
                               &error))
        << error.text;
    std::vector<int> told;
    for (const pack_carried_change &change : summary.carried_changes) {
      told.push_back(change.frame);
      EXPECT_EQ(change.direction, 0);
      EXPECT_GT(change.pixels, 0);
      EXPECT_LE(change.pixels, 16);
    }
    EXPECT_EQ(told, c.told);
  }
}

TEST(Pack, ImagesFromALoaderArePackedAsImagesGiven) {
  pack_file_input in;
  for (uint32_t seed = 1; in.directions.size() < 2; ++seed) in = input_of(seed, 3);
  std::vector<uint8_t> given, loaded;
  pack_summary summary;
  pack_error error;
  ASSERT_TRUE(pack_file(in, test::distinct_palette(), pack_options(), &given, &summary, &error)) << error.text;

  // The copy keeps the headers but no images, so the pixels can come from the loader alone, and
  // the result still has to be the same bytes.
  pack_file_input facts = in;
  for (pack_direction_input &d : facts.directions) d.images.clear();
  std::vector<int> asked;
  const pack_image_loader load = [&](int d, std::vector<std::vector<uint8_t>> *images, pack_error *) {
    asked.push_back(d);
    *images = in.directions[static_cast<size_t>(d)].images;
    return true;
  };
  ASSERT_TRUE(pack_file_loading(facts, load, test::distinct_palette(), pack_options(), &loaded, &summary, &error)) << error.text;
  EXPECT_TRUE(loaded == given);
  // Directions have to be asked for once each and in rising order.
  std::vector<int> in_order(facts.directions.size());
  for (size_t d = 0; d < in_order.size(); ++d) in_order[d] = static_cast<int>(d);
  EXPECT_EQ(asked, in_order);

  // The loader fails on direction 1: its own message, and no later direction is asked for.
  asked.clear();
  // The loader fills in the text alone. Fault and direction are set by pack_file_loading(), which
  // the expectations below check.
  const pack_image_loader fails = [&](int d, std::vector<std::vector<uint8_t>> *images, pack_error *e) {
    asked.push_back(d);
    if (d == 1) {
      e->text = "d01: cannot be read";
      return false;
    }
    *images = in.directions[static_cast<size_t>(d)].images;
    return true;
  };
  ASSERT_FALSE(pack_file_loading(facts, fails, test::distinct_palette(), pack_options(), &loaded, &summary, &error));
  EXPECT_EQ(error.fault, pack_fault::loader);
  EXPECT_EQ(error.direction, 1);
  EXPECT_EQ(error.text, "d01: cannot be read");
  EXPECT_EQ(asked, (std::vector<int>{0, 1}));

  // With direction 0 refused by its packing as well, direction 0 is told.
  paint_noise(&in, 0, 0);
  pack_options exact;
  exact.exact = true;
  ASSERT_FALSE(pack_file_loading(facts, fails, test::distinct_palette(), exact, &loaded, &summary, &error));
  EXPECT_EQ(error.direction, 0);
  EXPECT_EQ(error.frame, 0);
  EXPECT_EQ(error.fault, pack_fault::colours);
}

}  // namespace
