// The commands on .aseprite sprites, run as built: kovrast-pack packs a
// sprite as it packs the folder it was made of, and refuses what it cannot
// pack with nothing written.
#include <gtest/gtest.h>

#include "aseprite_test_support.h"
#include "files.h"
#include "process.h"
#include "temp_dir.h"

namespace {

using namespace asetest;

TEST(AsepriteCommands, KovrastPackPacksASpriteAsItsFolder) {
  test::temp_dir dir;
  ASSERT_EQ(unpack(small_animation(), dir.path, "anim"), "");
  std::vector<uint8_t> sprite, folder_dcc;
  ASSERT_EQ(sprite_of(dir.path / "anim", &sprite), "");
  ASSERT_EQ(pack_of_folder(dir.path / "anim", &folder_dcc), "");
  test::write_file(dir.path / "anim/animation.aseprite", sprite);
  const test::run_result r = test::run(KOVRAST_PACK_EXE, {"anim/animation.aseprite", "out.dcc"}, dir.path);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(test::read_file(dir.path / "out.dcc") == folder_dcc);
  EXPECT_EQ(r.err.rfind("kovrast-pack: wrote out.dcc: ", 0), 0u) << r.err;

  sprite[12] = 16;  // the colour depth: 16-bit grey
  test::write_file(dir.path / "grey.aseprite", sprite);
  const test::run_result grey = test::run(KOVRAST_PACK_EXE, {"grey.aseprite", "grey.dcc"}, dir.path);
  EXPECT_EQ(grey.status, 1);
  EXPECT_EQ(grey.err, "kovrast-pack: grey.aseprite: a sprite of 16-bit grey; kovrast packs indexed or RGB sprites\n");
  EXPECT_FALSE(fs::exists(dir.path / "grey.dcc"));
}

// A cell of more colours than an entry holds, refused with --exact: told at
// its place in the sprite, with the option that refused it.
TEST(AsepriteCommands, KovrastPackTellsARefusalAtItsPlaceInTheSprite) {
  test::temp_dir dir;
  ASSERT_EQ(unpack(small_animation(), dir.path, "anim"), "");
  std::vector<uint8_t> bytes;
  ASSERT_EQ(sprite_of(dir.path / "anim", &bytes), "");
  sprite s = editable(bytes);
  cel &c = s.frames[0].cels[0];
  for (int i = 0; i < 3; ++i) c.pixels[i] = static_cast<uint8_t>(20 + i), c.pixels[c.width + i] = static_cast<uint8_t>(23 + i);
  test::write_file(dir.path / "edited.aseprite", write(s));
  const test::run_result r = test::run(KOVRAST_PACK_EXE, {"--exact", "edited.aseprite", "out.dcc"}, dir.path);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "kovrast-pack: edited.aseprite: direction 0 (tag \"d00\"), frame 0 (sprite frame 0): the cell at (0, 0), "
            "4 x 4 pixels, holds 9 colours; a cell holds at most 4 (--exact)\n");
  EXPECT_FALSE(fs::exists(dir.path / "out.dcc"));
  // Without --exact the cell is reduced and the file written.
  EXPECT_EQ(test::run(KOVRAST_PACK_EXE, {"edited.aseprite", "out.dcc"}, dir.path).status, 0);
}

}  // namespace

namespace {

TEST(AsepriteCommands, KovrastBatchWritesTheSpriteBesideTheOtherExports) {
  test::temp_dir dir;
  ASSERT_EQ(unpack(small_animation(), dir.path, "ref"), "");
  fs::copy_file(dir.path / "ref.dcc", dir.path / "walk.dcc");
  dcc_enc_file far = small_animation();
  for (dcc_enc_frame &f : far.directions[1].frames) f.xoffset += 70000;
  ASSERT_EQ(unpack(far, dir.path, "far"), "");
  fs::copy_file(dir.path / "ref/act1.dat", dir.path / "act1.dat");
  const test::run_result r =
      test::run(KOVRAST_BATCH_EXE, {"-q", "--png", "--aseprite", "--delay", "70", "-o", "out", "walk.dcc", "far.dcc"},
                dir.path);
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  std::vector<uint8_t> expected;
  ASSERT_EQ(sprite_of(dir.path / "out/walk", &expected, 70), "");
  EXPECT_TRUE(test::read_file(dir.path / "out/walk/animation.aseprite") == expected);
  // The far directions make a canvas wider than the format holds: refused, naming the box; the frames still exported.
  EXPECT_NE(r.out.find("can't write out/far/animation.aseprite: the file's box (-4, -4) - (70005, 4) is 70010 x 9 "
                       "pixels; an .aseprite canvas side holds at most 65535"),
            std::string::npos)
      << r.out << r.err;
  EXPECT_FALSE(fs::exists(dir.path / "out/far/animation.aseprite"));
  EXPECT_TRUE(fs::exists(dir.path / "out/far/d01-f002.png"));
}

}  // namespace
