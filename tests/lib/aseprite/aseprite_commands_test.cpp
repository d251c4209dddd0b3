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

}  // namespace
