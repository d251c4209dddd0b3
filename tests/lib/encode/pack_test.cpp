// Packing from memory: files made by the writer, read back by the tests' own
// reader (which draws the frames as the decoder does), packed from what the
// reader gives, as kovrast-pack packs what kovrast gives, and read back
// again; the refusals as values.
#include <gtest/gtest.h>

#include <algorithm>

#include "dcc_fixture_carried.h"
#include "dcc_fixture_reader.h"
#include "dcc_pack.h"

namespace {

palette8 test_palette() {
  palette8 p;
  for (int i = 0; i < 256; ++i)
    p[i] = {static_cast<uint8_t>((255 - i) | 3), static_cast<uint8_t>((i * 7) | 3), static_cast<uint8_t>(i | 3)};
  return p;
}

// What kovrast's report and images give of a file, as the packing takes it.
pack_file_input facts_of(const dcc_fixture_file &file) {
  pack_file_input in;
  in.file_signature = file.file_signature;
  in.version = file.version;
  in.tag = file.tag;
  in.final_dc6_size = file.final_dc6_size;
  in.frames_per_dir = file.frames_per_dir;
  for (const dcc_fixture_direction &d : file.dirs) {
    pack_direction_input dir;
    dir.compression_flag = static_cast<int>(d.compression_flag);
    dir.outsize_coded = d.outsize_coded;
    for (int i = 0; i < 7; ++i) dir.width_codes[i] = static_cast<int>(d.width_codes[i]);
    dir.box = d.box;
    for (const dcc_fixture_frame_header &h : d.frames) {
      pack_frame_facts f;
      f.xoffset = h.xoffset, f.yoffset = h.yoffset, f.bottom_up = h.bottom_up;
      f.variable0 = h.variable0, f.coded_bytes = h.coded_bytes;
      f.optional_bytes = h.optional_data;
      dcc_enc_frame header;
      header.xoffset = h.xoffset, header.yoffset = h.yoffset, header.bottom_up = h.bottom_up;
      header.width = static_cast<int32_t>(h.width), header.height = static_cast<int32_t>(h.height);
      dcc_enc_frame_box(header, &f.box);
      dir.frames.push_back(f);
    }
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
    dcc_enc_frame header;
    header.xoffset = d.frames[f].xoffset, header.yoffset = d.frames[f].yoffset;
    header.bottom_up = d.frames[f].bottom_up;
    header.width = static_cast<int32_t>(d.frames[f].width), header.height = static_cast<int32_t>(d.frames[f].height);
    dcc_enc_box b;
    dcc_enc_frame_box(header, &b);
    int32_t y0 = b.ymin - d.box.ymin;
    for (int32_t h : dcc_fixture_cut(y0, b.height)) {
      int32_t x0 = b.xmin - d.box.xmin;
      for (int32_t w : dcc_fixture_cut(x0, b.width)) {
        bool seen[256] = {};
        int colours = 0;
        for (int32_t y = 0; y < h; ++y)
          for (int32_t x = 0; x < w; ++x) {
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
  const palette8 palette = test_palette();
  int carried_many = 0;
  for (uint32_t seed = 1; seed <= 1500; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const dcc_enc_file file = dcc_fixture_carried_animation(seed, dcc_fixture_carried_options());
    std::vector<uint8_t> bytes;
    std::string message;
    ASSERT_TRUE(dcc_encode(file, &bytes, &message)) << message;
    dcc_fixture_file first;
    ASSERT_TRUE(dcc_fixture_read(bytes, &first, &message)) << message;
    for (const dcc_fixture_direction &d : first.dirs) carried_many += many_coloured_cells(d);

    pack_options options;
    options.exact = true;
    std::vector<uint8_t> packed;
    pack_summary summary;
    pack_error error;
    ASSERT_TRUE(pack_file(facts_of(first), palette, options, &packed, &summary, &error))
        << "direction " << error.direction << ", frame " << error.frame << ": " << error.text;
    EXPECT_EQ(summary.cells_reduced, 0);
    EXPECT_EQ(summary.boxes_grown, 0);
    dcc_fixture_file again;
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

}  // namespace
