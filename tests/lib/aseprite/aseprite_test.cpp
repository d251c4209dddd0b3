// .aseprite sprites both ways: kovrast's sprite of a converted file packs back
// into the file that packing its unpacked folder gives; sprites as the editor
// saves them after edits (written by the tests' own writer) pack as the edits
// say; what the format or the packing cannot hold is refused, naming it.
#include <gtest/gtest.h>

#include <algorithm>

#include "ase_test_writer.h"
#include "aseprite_document.h"
#include "aseprite_facts.h"
#include "aseprite_pack_input.h"
#include "aseprite_sprite.h"
#include "aseprite_test_support.h"
#include "dcc_fixture_animation.h"
#include "files.h"
#include "temp_dir.h"

namespace {

using namespace asetest;

// A converted file's folder and sprite, and the pack of its folder.
struct converted {
  test::temp_dir dir;
  fs::path folder;
  std::vector<uint8_t> sprite, folder_dcc;
  // Each step needs the files of the one before, so the first error skips the rest. A constructor
  // cannot use ASSERT, which returns from the function: the failure is recorded, and the test goes
  // on with the vectors left empty.
  explicit converted(const dcc_enc_file &file) {
    folder = dir.path / "anim";
    std::string e = unpack(file, dir.path, "anim");
    if (e.empty()) e = sprite_of(folder, &sprite);
    if (e.empty()) e = pack_of_folder(folder, &folder_dcc);
    if (!e.empty()) ADD_FAILURE() << e;
  }
};

// The canvas point of sprite coordinates (0, 0) in a kovrast sprite.
std::pair<int, int> origin_of(const sprite &s) {
  // The point may lie in the slice's position, in its pivot or in both, so the two are added:
  // position (2, 1) with pivot (5, 3) gives (7, 4).
  for (const auto &[name, key] : s.slices)
    if (name == "origin") return {key.x + key.pivot_x, key.y + key.pivot_y};
  ADD_FAILURE() << "no origin slice";
  return {0, 0};
}

// Packing the sprite and packing the unpacked folder must agree byte for byte, on random
// animations that may hold empty frames. The seed is in each message, so that a failing animation
// can be made again.
TEST(AsepriteRoundTrip, UntouchedSpritePacksAsTheUnpackedFolderDoes) {
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    dcc_fixture_options options;
    options.empty_frames = true;
    converted c(dcc_fixture_random_animation(seed, options));
    const packed_sprite p = pack_sprite(c.sprite);
    ASSERT_EQ(p.error, "") << "seed " << seed;
    // The sprite carries the frames' boxes as facts in its user data; untouched cels lie inside
    // them, so none may grow.
    EXPECT_EQ(p.boxes_grown, 0) << "seed " << seed;
    EXPECT_TRUE(p.dcc == c.folder_dcc) << "seed " << seed << ": the sprite packs into other bytes";
    // Follows from equal bytes; when the bytes differ, the reports show in words what differs.
    EXPECT_EQ(decode(p.dcc).report, decode(c.folder_dcc).report) << "seed " << seed;
  }
}

TEST(AsepriteRoundTrip, TheSameInputGivesTheSameBytes) {
  // Two conversions, each with a temp_dir of its own, so a path that slipped into the sprite would
  // show.
  converted a(small_animation()), b(small_animation());
  // Two conversions that both failed would leave equal, empty sprites.
  EXPECT_FALSE(a.sprite.empty());
  EXPECT_TRUE(a.sprite == b.sprite);
}

TEST(AsepriteWrite, TheSpriteHoldsTheFramesTagsAndOrigin) {
  converted c(small_animation());
  const sprite s = editable(c.sprite);
  EXPECT_EQ(s.depth, 8);
  EXPECT_EQ(s.transparent, 0);
  ASSERT_EQ(s.palette.size(), 256u);
  // Red and blue are both compared, so that swapped channels would be noticed.
  EXPECT_EQ(s.palette[77][0], palette()[77].r);
  EXPECT_EQ(s.palette[77][2], palette()[77].b);
  ASSERT_EQ(s.frames.size(), 6u);
  ASSERT_EQ(s.tags.size(), 2u);
  EXPECT_EQ(s.tags[1].name, "d01");
  // The directions follow one another on the timeline: with 3 frames each, direction 1 takes
  // frames 3 to 5.
  EXPECT_EQ(s.tags[1].from, 3);
  EXPECT_EQ(s.tags[1].to, 5);
  // The file's box: x from -7 (direction 1, frame 0) to 8 (direction 0, frame 2); y from -4 to 4.
  EXPECT_EQ(s.width, 16);
  EXPECT_EQ(s.height, 9);
  // The origin is the box's corner (-7, -4) negated: sprite coordinates plus (7, 4) give the
  // canvas point.
  EXPECT_EQ(origin_of(s), std::make_pair(7, 4));
  // Direction 1, frame 2: its box's corner (-3, -2) on the canvas, its size 9 x 7.
  const cel &cel5 = s.frames[5].cels.at(0);
  // -3 + 7 = 4, and for y below -2 + 4 = 2.
  EXPECT_EQ(cel5.x, 4);
  EXPECT_EQ(cel5.y, 2);
  EXPECT_EQ(cel5.width, 9);
  EXPECT_EQ(cel5.height, 7);
  EXPECT_EQ(cel5.type, 2);
  // Frame 4 is direction 1, frame 1 (3 + 1). The text is compared whole because the parser takes
  // the fields only in their fixed order.
  EXPECT_EQ(s.frames[4].cels.at(0).text,
            "kovrast frame: variable0=1 width=8 height=7 xoffset=-5 yoffset=3 optional_bytes=3 coded_bytes=0 "
            "bottom_up=0 optional=0ab101");
}

// The kovrast sprite of the small animation, edited, packs into a file that
// decodes to `check`'s expectations.
struct edited {
  // Members are initialised in the order of their declaration, so base must stay first: s and
  // before are both made from it.
  converted base{small_animation()};
  sprite s = editable(base.sprite);
  decoded before = decode(base.folder_dcc);
  // Goes through the tests' own writer, so the reader sees a file that kovrast did not write. The
  // sprite is left as it is, and a test can edit it further and pack again.
  packed_sprite pack(bool smallest = false) const { return pack_sprite(write(s), smallest); }
};

// Stacks two squares that must not show and one that must over direction 0, frame 0, then looks at
// the points inside and around them.
TEST(AsepriteEdits, VisibleLayersAreFlattenedTopOverBottom) {
  edited e;
  const auto [ox, oy] = origin_of(e.s);
  // Flags 2 leave out the visible bit, which is 1; flags 3 hold both.
  e.s.layers.push_back({"hidden", 2});          // 1: not visible
  e.s.layers.push_back({"group", 2, 1});        // 2: a hidden group
  e.s.layers.push_back({"in group", 3, 0, 1});  // 3: visible, inside the hidden group
  e.s.layers.push_back({"top", 3});             // 4
  // A cel of side x side pixels, all of one index, at a canvas point.
  auto square = [](uint16_t layer, int x, int y, int side, uint8_t index) {
    cel c;
    c.layer = layer, c.x = static_cast<int16_t>(x), c.y = static_cast<int16_t>(y);
    c.width = c.height = static_cast<uint16_t>(side);
    c.pixels.assign(static_cast<size_t>(side * side), index);
    return c;
  };
  // From canvas (0, 0) the 9 x 9 squares cover x -7 to 1 and y -4 to 4 in sprite coordinates, so
  // they lie over most of the frame, and indexes 99 or 98 would show if a hidden layer counted.
  e.s.frames[0].cels.push_back(square(1, 0, 0, 9, 99));
  e.s.frames[0].cels.push_back(square(3, 0, 0, 9, 98));
  cel top = square(4, ox, oy, 2, 77);
  // Pixel 3 of a 2 x 2 cel is its lower right one, at (1, 1).
  top.pixels[3] = 0;  // transparent: the frame below shows through
  e.s.frames[0].cels.push_back(top);
  const packed_sprite p = e.pack();
  ASSERT_EQ(p.error, "");
  const decoded after = decode(p.dcc);
  ASSERT_EQ(after.failure, "");
  EXPECT_EQ(after.at(0, 0, 0, 0), 77);
  EXPECT_EQ(after.at(0, 0, 1, 0), 77);
  EXPECT_EQ(after.at(0, 0, 0, 1), 77);
  EXPECT_EQ(after.at(0, 0, 1, 1), e.before.at(0, 0, 1, 1));
  // Compares the points right of the top square or below it. Row 2 lies under the hidden squares
  // too, so one that showed would be caught here.
  for (int32_t y = -3; y <= 2; ++y)
    for (int32_t x = -4; x <= 2; ++x)
      if (x > 1 || y > 1) {
        EXPECT_EQ(after.at(0, 0, x, y), e.before.at(0, 0, x, y)) << x << ", " << y;
      }
  // The edit touched one frame of direction 0; the other direction must come out the same.
  EXPECT_EQ(after.dirs[1].frames, e.before.dirs[1].frames);
}

TEST(AsepriteEdits, ALinkedCelShowsTheCelItLinksTo) {
  edited e;
  cel link;
  link.type = 1, link.link = 0;
  // The link's own x and y stay 0, yet the picture is expected at frame 0's place: the position
  // comes from the cel linked to.
  e.s.frames[1].cels[0] = link;
  const packed_sprite p = e.pack();
  ASSERT_EQ(p.error, "");
  const decoded after = decode(p.dcc);
  for (int32_t y = -4; y <= 4; ++y)
    for (int32_t x = -7; x <= 4; ++x) EXPECT_EQ(after.at(0, 1, x, y), e.before.at(0, 0, x, y)) << x << ", " << y;
  // The facts travel with the cel: frame 1 is frame 0 again, variable0 and optional bytes included.
  EXPECT_NE(after.report.find("      variable0      = 0\n"), std::string::npos);
  EXPECT_EQ(after.dirs[1].frames, e.before.dirs[1].frames);
}

// Turns the indexed pixels into RGBA and expects the same file back, so each colour has to find
// its index again.
TEST(AsepriteEdits, AnRgbSpriteIsMatchedToThePalette) {
  edited e;
  e.s.depth = 32;
  const palette8 pal = palette();
  for (frame &f : e.s.frames)
    for (cel &c : f.cels) {
      std::vector<uint8_t> rgba;
      for (uint8_t i : c.pixels) {
        // Index 0 is the transparent one, so it becomes alpha 0 whatever its colour.
        rgba.insert(rgba.end(), {pal[i].r, pal[i].g, pal[i].b, static_cast<uint8_t>(i == 0 ? 0 : 255)});
      }
      c.pixels = rgba;
    }
  // One pixel of a colour next to index 11's, which is in no palette entry.
  std::vector<uint8_t> &px = e.s.frames[0].cels[0].pixels;
  // Four bytes a pixel; the loop stops at the first match, so one pixel at most is changed.
  for (size_t i = 0; i < px.size(); i += 4)
    if (px[i] == pal[11].r && px[i + 1] == pal[11].g && px[i + 2] == pal[11].b) {
      // Flips the lowest bit of red: the colour is off by one step, and index 11 must still be the
      // nearest.
      px[i] ^= 1;
      break;
    }
  const packed_sprite p = e.pack();
  ASSERT_EQ(p.error, "");
  // One says two things: the loop above found its pixel, and the others matched a palette entry
  // exactly.
  EXPECT_EQ(p.nearest_pixels, 1);
  EXPECT_TRUE(p.dcc == e.base.folder_dcc);
}

TEST(AsepriteEdits, TagsOfDifferentLengthsAreRefusedNamingThem) {
  edited e;
  // Tag d01 ran from 3 to 5; it now ends at 4 and holds 2 frames against the 3 of d00.
  e.s.tags[1].to -= 1;
  EXPECT_EQ(e.pack().error,
            "tags of different lengths (\"d00\" 3, \"d01\" 2 frames): every direction holds the same number of frames");
}

// Moves the cels by (7, 3) on a larger canvas and the origin with them, once by the slice's pivot
// and once by its position. Both must give the same sprite coordinates, and so the same bytes.
TEST(AsepriteEdits, AResizedCanvasKeepsTheSpriteCoordinatesOfTheOriginSlice) {
  for (bool by_pivot : {false, true}) {
    // Made anew in each pass, because the edits change the sprite.
    edited e;
    e.s.width += 10, e.s.height += 6;
    for (frame &f : e.s.frames)
      for (cel &c : f.cels) c.x += 7, c.y += 3;
    auto &key = e.s.slices.at(0).second;
    if (by_pivot)
      key.pivot = true, key.pivot_x += 7, key.pivot_y += 3;
    else
      key.x += 7, key.y += 3;
    const packed_sprite p = e.pack();
    ASSERT_EQ(p.error, "");
    EXPECT_TRUE(p.dcc == e.base.folder_dcc) << (by_pivot ? "pivot" : "position");
  }
}

TEST(AsepriteEdits, ACelMovedPastItsBoxGrowsTheBoxes) {
  edited e;
  // Room for the moved cel: it reaches canvas column 38 + 7 = 45, and the canvas is now 16 + 40 =
  // 56 wide. Without it the cel would be clipped.
  e.s.width += 40;
  e.s.frames[2].cels[0].x += 30;
  const packed_sprite p = e.pack();
  ASSERT_EQ(p.error, "");
  EXPECT_EQ(p.boxes_grown, 1);
  const decoded after = decode(p.dcc);
  ASSERT_EQ(after.failure, "");
  // Direction 0, frame 2: x 0 .. 8 before, now 30 .. 38 as well.
  EXPECT_EQ(after.dirs[0].x, -4);
  // From column -4 to 38, both counted: 43.
  EXPECT_EQ(after.dirs[0].width, 38 - -4 + 1);
  for (int32_t y = -4; y <= 4; ++y)
    for (int32_t x = 0; x <= 8; ++x) {
      EXPECT_EQ(after.at(0, 2, x + 30, y), e.before.at(0, 2, x, y)) << x << ", " << y;
      // The old columns remain in the box but hold nothing now.
      EXPECT_EQ(after.at(0, 2, x, y), 0);
    }
}

// A cel moved down past its box: the frame's box grows and its stored
// offsets follow, yoffset the top row of a frame stored bottom up and the
// bottom row of one that is not.
TEST(AsepriteEdits, AGrownBoxKeepsItsRowsWhicheverWayTheFrameIsStored) {
  for (int32_t bottom_up : {0, 1}) {
    dcc_enc_file file = small_animation();
    for (dcc_enc_frame &f : file.directions[0].frames) f.bottom_up = bottom_up;
    const converted c(file);
    sprite s = editable(c.sprite);
    // The file's lowest row, 4, is canvas row 8; moved by 12 it is row 20, inside the new height
    // of 29.
    s.height += 20;
    s.frames[2].cels[0].y += 12;
    const packed_sprite p = pack_sprite(write(s));
    ASSERT_EQ(p.error, "") << bottom_up;
    // Counts the frame whose box was grown to hold its moved cel; the summary's count below is the
    // packing's own and must stay 0.
    EXPECT_EQ(p.boxes_grown, 1) << bottom_up;
    const decoded before = decode(c.folder_dcc), after = decode(p.dcc);
    ASSERT_EQ(after.failure, "") << bottom_up;
    const decoded::direction &box = before.dirs[0];
    // The direction box reaches 12 rows lower, and the packing found nothing outside the frame boxes.
    EXPECT_EQ(after.dirs[0].y, box.y) << bottom_up;
    EXPECT_EQ(after.dirs[0].height, box.height + 12) << bottom_up;
    EXPECT_EQ(p.summary.boxes_grown, 0) << bottom_up;
    for (int32_t y = box.y; y < box.y + box.height; ++y)
      for (int32_t x = box.x; x < box.x + box.width; ++x) {
        // The moved frame is compared 12 rows lower, its neighbour at the old rows: a wrong
        // yoffset for either way of storing would shift one of them.
        EXPECT_EQ(after.at(0, 2, x, y + 12), before.at(0, 2, x, y)) << bottom_up << ": " << x << ", " << y;
        EXPECT_EQ(after.at(0, 1, x, y), before.at(0, 1, x, y)) << bottom_up << ": " << x << ", " << y;
      }
  }
}

// Changes the number of frames in both tags together, with the tags' ranges adjusted by hand,
// since every direction must hold the same number.
TEST(AsepriteEdits, FramesAddedOrRemovedInEveryTagAlike) {
  {
    edited e;  // the last frame of each direction doubled
    // The later frame goes in first, so that the indexes 2 and 3 of the next line still mean
    // direction 0's frames.
    e.s.frames.insert(e.s.frames.begin() + 6, e.s.frames[5]);
    e.s.frames.insert(e.s.frames.begin() + 3, e.s.frames[2]);
    // Four frames each now: 0 to 3 and 4 to 7.
    e.s.tags[0].to = 3, e.s.tags[1].from = 4, e.s.tags[1].to = 7;
    const packed_sprite p = e.pack();
    ASSERT_EQ(p.error, "");
    const decoded after = decode(p.dcc);
    ASSERT_EQ(after.frames, 4);
    for (int d = 0; d < 2; ++d) {
      EXPECT_EQ(after.dirs[d].frames[3], after.dirs[d].frames[2]);
      EXPECT_EQ(after.dirs[d].frames[2], e.before.dirs[d].frames[2]);
    }
  }
  {
    edited e;  // the first frame of each direction removed
    // Again from the back: erasing frame 0 first would move direction 1's first frame from 3 to 2.
    e.s.frames.erase(e.s.frames.begin() + 3);
    e.s.frames.erase(e.s.frames.begin());
    e.s.tags[0].to = 1, e.s.tags[1].from = 2, e.s.tags[1].to = 3;
    const packed_sprite p = e.pack();
    ASSERT_EQ(p.error, "");
    const decoded after = decode(p.dcc);
    ASSERT_EQ(after.frames, 2);
    // What was frame 1 of direction 1 is its frame 0 now.
    for (int32_t y = -4; y <= 4; ++y)
      for (int32_t x = -7; x <= 4; ++x) EXPECT_EQ(after.at(1, 0, x, y), e.before.at(1, 1, x, y));
  }
}

// A tag's place in the list gives the direction's number; neither its name nor where its frames
// lie on the timeline does. The tag of frames 3 to 5 is put first and renamed, and must become
// direction 0.
TEST(AsepriteEdits, TagsInTheirOrderAreTheDirections) {
  edited e;
  std::swap(e.s.tags[0], e.s.tags[1]);
  e.s.tags[0].name = "walk";
  const packed_sprite p = e.pack();
  ASSERT_EQ(p.error, "");
  const decoded after = decode(p.dcc);
  ASSERT_EQ(after.directions, 2);
  EXPECT_EQ(after.dirs[0].frames, e.before.dirs[1].frames);
  EXPECT_EQ(after.dirs[1].frames, e.before.dirs[0].frames);
  // The direction's box moves along with its frames.
  EXPECT_EQ(after.dirs[0].x, e.before.dirs[1].x);
}

// The reader must return the changed colour, while the packed file, made of the indexes, stays as
// it was.
TEST(AsepriteEdits, AChangedPaletteLeavesTheIndexes) {
  edited e;
  e.s.palette[11] = {1, 2, 3};
  const std::vector<uint8_t> bytes = write(e.s);
  ase_animation animation;
  std::string error;
  ASSERT_TRUE(ase_read_sprite(bytes.data(), bytes.size(), &animation, &error)) << error;
  EXPECT_EQ(animation.palette[11], (rgb8{1, 2, 3}));
  EXPECT_TRUE(pack_sprite(bytes).dcc == e.base.folder_dcc);
}

// A sprite with no facts in its user data, as if drawn in the editor: the boxes have to come from
// the drawn pixels, and sprite coordinates from the origin slice, or from the canvas corner when
// there is none.
TEST(AsepriteFromScratch, BoxesOfTheDrawnPixelsAndTheOriginOfTheSlice) {
  for (bool with_origin : {false, true}) {
    sprite s;
    s.width = 20, s.height = 10;
    for (const rgb8 &c : palette()) s.palette.push_back({c.r, c.g, c.b});
    s.old_palette = true;
    s.layers.push_back({"Layer 1"});
    s.layers.push_back({"Layer 2"});
    for (int f = 0; f < 2; ++f) {
      frame fr;
      cel c;
      c.x = static_cast<int16_t>(3 + f), c.y = 2, c.width = 4, c.height = 3;
      c.pixels.assign(12, 0);
      // Pixel 5 is row 1, column 1 of a cel 4 wide (1 * 4 + 1). The other ten are transparent, so
      // a box taken from the cel's size would be too large.
      c.pixels[5] = c.pixels[6] = 40;  // row 1, x 1 and 2
      fr.cels.push_back(c);
      if (f == 1) fr.cels.push_back({});  // an empty cel of layer 0's neighbour
      // Frame 0's only cel goes on layer 0. In frame 1 the last cel is the empty 0 x 0 one, which
      // goes on layer 1 and must not widen the box.
      fr.cels.back().layer = static_cast<uint16_t>(f == 1 ? 1 : 0);
      s.frames.push_back(fr);
    }
    if (with_origin) s.slices.push_back({"origin", slice_key{10, 5}});
    const packed_sprite p = pack_sprite(write(s), true);
    ASSERT_EQ(p.error, "");
    const decoded after = decode(p.dcc);
    ASSERT_EQ(after.failure, "");
    // With no tags, all the frames make one direction.
    ASSERT_EQ(after.directions, 1);
    ASSERT_EQ(after.frames, 2);
    // The writer's own file header: signature 0x74, version 6, tag 1.
    EXPECT_EQ(p.dcc.at(0), 0x74);
    EXPECT_EQ(p.dcc.at(1), 6);
    EXPECT_EQ(p.dcc.at(7), 1);
    const int32_t ox = with_origin ? 10 : 0, oy = with_origin ? 5 : 0;
    // Frame 0's pixels at canvas (4, 3) and (5, 3), frame 1's one to the right.
    EXPECT_EQ(after.dirs[0].x, 4 - ox);
    EXPECT_EQ(after.dirs[0].y, 3 - oy);
    EXPECT_EQ(after.dirs[0].width, 3);
    EXPECT_EQ(after.dirs[0].height, 1);
    EXPECT_EQ(after.at(0, 0, 4 - ox, 3 - oy), 40);
    EXPECT_EQ(after.at(0, 0, 6 - ox, 3 - oy), 0);
    EXPECT_EQ(after.at(0, 1, 6 - ox, 3 - oy), 40);
  }
}

// Edits and files that are refused at once, with what the message names.
TEST(AsepriteRefusals, WhatCannotBePackedIsNamed) {
  // One edit to a sprite that packs, and a part of the message it must bring. The edits capture
  // nothing, so they convert to plain function pointers.
  struct refusal {
    const char *name;
    void (*edit)(sprite &);
    const char *message;
  };
  const std::vector<refusal> cases = {
      {"blend mode", [](sprite &s) { s.layers[0].blend = 1; },
       "frame 0, layer 0 (\"frames\"): blend mode 1, not normal; indexed frames cannot hold a blend"},
      {"layer opacity", [](sprite &s) { s.layers[0].opacity = 128; },
       "frame 0, layer 0 (\"frames\"): an opacity of 128, below 255"},
      {"group opacity", [](sprite &s) {
         s.flags |= 2;  // group opacities count
         // The group goes in front, so the old layer 0 becomes layer 1 and its child; the cels
         // name layers by number and have to move up with it.
         s.layers.insert(s.layers.begin(), {"group", 3, 1, 0, 0, 100});
         s.layers[1].level = 1;
         for (frame &f : s.frames)
           for (cel &c : f.cels) ++c.layer;
       }, "frame 0, layer 0 (\"group\"): an opacity of 100, below 255"},
      {"cel opacity", [](sprite &s) { s.frames[1].cels[0].opacity = 200; },
       "frame 1, layer 0 (\"frames\"): a cel of opacity 200, below 255"},
      {"tilemap layer", [](sprite &s) { s.layers.push_back({"tiles", 3, 2}); },
       "layer 1 (\"tiles\") is a tilemap layer"},
      {"grey", [](sprite &s) { s.depth = 16; }, "a sprite of 16-bit grey"},
      {"transparent index", [](sprite &s) { s.transparent = 3; }, "the transparent index is 3"},
      {"late link", [](sprite &s) {
         // In frame 0 the palette, layer, tag and slice chunks come before the cel, so it is chunk
         // 7 there, counted from 0; the first cel of a later frame is chunk 0.
         cel link;
         link.type = 1, link.link = 2;
         s.frames[0].cels[0] = link;
       }, "frame 0, chunk 7: the cel of layer 0 links to frame 2, not an earlier one"},
      {"link to no cel", [](sprite &s) {
         s.layers.push_back({"top"});
         cel link;
         link.layer = 1, link.type = 1, link.link = 0;
         s.frames[2].cels.push_back(link);
       }, "frame 2: the cel of layer 1 (\"top\") links to frame 0, which has no cel on that layer"},
      {"no such layer", [](sprite &s) { s.frames[2].cels[0].layer = 5; }, "there is no such layer"},
      {"tag past the end", [](sprite &s) { s.tags[1].to = 50; }, "tag \"d01\" runs from frame 3 to 50 of 6"},
      {"33 tags", [](sprite &s) {
         // 31 more beside the two already there. Each covers frames 0 to 2, three like the others,
         // so unequal lengths cannot be what is refused.
         for (int i = 2; i < 33; ++i) s.tags.push_back({0, 2, "t" + std::to_string(i), false, ""});
       }, "33 tags: a DCC file holds at most 32 directions, one a tag"},
      {"a long tag", [](sprite &s) {
         // 306 frames now, and the tag runs from 3 to 305: 303 of them.
         for (int i = 0; i < 300; ++i) s.frames.push_back(s.frames[5]);
         s.tags[1].to = 305;
       }, "tag \"d01\" of 303 frames: a direction holds at most 256"},
      {"bad facts", [](sprite &s) { s.frames[3].cels[0].text = "kovrast frame: variable0=x"; },
       "frame 3, the cel of layer 0 (\"frames\"): its user data: variable0=x is not a number"},
      {"inflates past", [](sprite &s) {
         // The cel is 8 x 6, 48 bytes; its data inflates to 49.
         cel &c = s.frames[1].cels[0];
         std::vector<uint8_t> more = c.pixels;
         more.push_back(1);
         c.own_data = true, c.data = deflate(more);
       }, "frame 1, chunk 0: the cel of layer 0 inflates past the 48 bytes of its 8 x 6 pixels"},
      {"inflates short", [](sprite &s) {
         cel &c = s.frames[1].cels[0];
         c.own_data = true, c.data = deflate(std::vector<uint8_t>(c.pixels.begin(), c.pixels.end() - 1));
       }, "inflates to 47 bytes, its 8 x 6 pixels are 48"},
      {"a huge cel of a few bytes", [](sprite &s) {
         // Deflate gives about 1032 bytes for each byte of data at the most, far from the
         // 400,000,000 pixels claimed, so the sizes alone are enough to refuse it.
         cel &c = s.frames[1].cels[0];
         c.width = c.height = 20000;
         c.own_data = true, c.data = deflate({0});
       }, "frame 1, chunk 0: the cel of layer 0: 9 bytes of zlib data cannot inflate to its 20000 x 20000 pixels"},
      {"damaged zlib", [](sprite &s) {
         // The last four bytes of a zlib stream are the checksum of the inflated data. With one of
         // them changed the pixels still inflate to the right size, and only the check can tell.
         cel &c = s.frames[1].cels[0];
         c.own_data = true, c.data = deflate(c.pixels);
         c.data[c.data.size() - 2] ^= 0x55;  // the check value
       }, "frame 1, chunk 0: the cel of layer 0: its zlib data is damaged"},
  };
  // Each case starts from a fresh sprite. The file must be left empty along with the error, so a
  // refusal never comes with half a result.
  for (const refusal &r : cases) {
    edited e;
    r.edit(e.s);
    const packed_sprite p = e.pack();
    EXPECT_NE(p.error.find(r.message), std::string::npos) << r.name << ": " << p.error;
    EXPECT_TRUE(p.dcc.empty()) << r.name;
  }
}

TEST(AsepriteRefusals, HiddenLayersAreNotRefused) {
  edited e;
  // Blend mode, layer opacity and cel opacity would each be refused on a visible layer. Here they
  // must pass, and the layer must leave no pixel in the file.
  e.s.layers.push_back({"shade", 2, 0, 0, 3, 100});  // hidden, multiply, half opaque
  cel c;
  c.layer = 1, c.width = 1, c.height = 1, c.pixels = {9}, c.opacity = 10;
  e.s.frames[0].cels.push_back(c);
  const packed_sprite p = e.pack();
  EXPECT_EQ(p.error, "");
  EXPECT_TRUE(p.dcc == e.base.folder_dcc);
}

TEST(AsepriteRefusals, ACutFileIsRefusedWhereverItEnds) {
  converted c(small_animation());
  // The cuts fall before any byte, inside the 128-byte header, right after it, inside the first
  // frame's 16-byte header, halfway, and one byte before the end.
  for (size_t size : {size_t{0}, size_t{100}, size_t{128}, size_t{140}, c.sprite.size() / 2, c.sprite.size() - 1}) {
    std::vector<uint8_t> cut(c.sprite.begin(), c.sprite.begin() + static_cast<std::ptrdiff_t>(size));
    const packed_sprite p = pack_sprite(cut);
    EXPECT_NE(p.error, "") << size;
    EXPECT_TRUE(p.error.find("cut") != std::string::npos || p.error.find("shorter") != std::string::npos)
        << size << ": " << p.error;
  }
}

// Two directions of equal frames, one row high: direction 0 at column 0 and direction 1 at
// second_x. The distance between them sets the canvas width, and frames is the number in each
// direction.
ase_source far_apart(int32_t second_x, int32_t width, int frames) {
  ase_source s;
  for (int d = 0; d < 2; ++d) {
    ase_source_direction dir;
    for (int f = 0; f < frames; ++f) {
      ase_source_frame fr;
      fr.facts.width = static_cast<uint32_t>(width), fr.facts.height = 1;
      fr.facts.xoffset = d == 0 ? 0 : second_x;
      dir.frames.push_back(fr);
      // Overwritten for each frame; as they are all alike, the last one's box is the direction's.
      dir.box = dcc_frame_box(fr.facts);
      dir.images.push_back(std::vector<uint8_t>(static_cast<size_t>(width), 1));
    }
    s.directions.push_back(dir);
  }
  return s;
}

TEST(AsepriteWrite, WhatTheFormatCannotHoldIsRefusedNamingTheBox) {
  struct refusal {
    ase_source source;
    const char *message;
  };
  // Columns 0 to 70000 are 70001, too wide. 40000 fits the canvas, but a cel's position is a
  // signed 16-bit number. 65534 makes a canvas of exactly 65535, so only the position is left to
  // refuse it. The last case has 2 x 32768 frames, of width 0 so that they take no pixels.
  const std::vector<refusal> cases = {
      {far_apart(70000, 1, 1), "the file's box (0, 0) - (70000, 0) is 70001 x 1 pixels; an .aseprite canvas side holds at most 65535"},
      {far_apart(40000, 1, 1), "direction 1, frame 0: the frame box (40000, 0) - (40000, 0) lies at (40000, 0) on the canvas"},
      {far_apart(65534, 1, 1), "-32768 to 32767"},
      {far_apart(1, 0, 32768), "65536 frames; an .aseprite file holds 1 to 65535"},
  };
  for (const refusal &r : cases) {
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_FALSE(ase_write_sprite(r.source, ase_write_options(), &out, &error));
    EXPECT_NE(error.find(r.message), std::string::npos) << error;
  }
  std::vector<uint8_t> out;
  std::string error;
  // The greatest position a cel can hold is still written.
  EXPECT_TRUE(ase_write_sprite(far_apart(32767, 1, 1), ase_write_options(), &out, &error)) << error;
}

TEST(AsepriteFacts, TextsReadBackAndBadOnesAreRefused) {
  // Values at the ends of their ranges. The lowest int32_t is written as a difference because
  // 2147483648 does not fit an int before the minus is applied.
  dcc_frame_facts f{7, 31, 62, -14, -2147483647 - 1, 2, 4294967295u, 1};
  const std::vector<uint8_t> optional = {0x00, 0xff};
  dcc_frame_facts back{};
  std::vector<uint8_t> optional_back;
  std::string error;
  ASSERT_TRUE(parse_ase_frame_facts(ase_frame_facts_text(f, optional), &back, &optional_back, &error)) << error;
  // Compared as texts, which covers every field the text holds.
  EXPECT_EQ(ase_frame_facts_text(back, optional_back), ase_frame_facts_text(f, optional));
  const std::string good = "kovrast direction: outsize_coded=4294967295 compression_flag=3 width_codes=0,1,2,3,4,15,0";
  dcc_direction_facts dir{};
  ASSERT_TRUE(parse_ase_direction_facts(good, &dir, &error)) << error;
  EXPECT_EQ(ase_direction_facts_text(dir), good);
  // In order: one past 32 bits, a flag above 3, a code above 15, six codes, eight codes, two
  // fields swapped, and a field too many. Each differs from the good form in one point only.
  const std::vector<std::string> bad_directions = {
      "kovrast direction: outsize_coded=4294967296 compression_flag=3 width_codes=0,1,2,3,4,15,0",
      "kovrast direction: outsize_coded=1 compression_flag=4 width_codes=0,1,2,3,4,15,0",
      "kovrast direction: outsize_coded=1 compression_flag=3 width_codes=0,1,2,3,4,16,0",
      "kovrast direction: outsize_coded=1 compression_flag=3 width_codes=0,1,2,3,4,15",
      "kovrast direction: outsize_coded=1 compression_flag=3 width_codes=0,1,2,3,4,15,0,0",
      "kovrast direction: compression_flag=3 outsize_coded=1 width_codes=0,1,2,3,4,15,0",
      "kovrast direction: outsize_coded=1 compression_flag=3 width_codes=0,1,2,3,4,15,0 more=1",
  };
  for (const std::string &t : bad_directions) EXPECT_FALSE(parse_ase_direction_facts(t, &dir, &error)) << t;
  // Optional bytes announced but not given, a digit that is not hexadecimal, a bottom_up other
  // than 0 or 1, and a negative variable0.
  const std::vector<std::string> bad_frames = {
      "kovrast frame: variable0=0 width=1 height=1 xoffset=0 yoffset=0 optional_bytes=1 coded_bytes=0 bottom_up=0",
      "kovrast frame: variable0=0 width=1 height=1 xoffset=0 yoffset=0 optional_bytes=1 coded_bytes=0 bottom_up=0 optional=0g",
      "kovrast frame: variable0=0 width=1 height=1 xoffset=0 yoffset=0 optional_bytes=0 coded_bytes=0 bottom_up=2",
      "kovrast frame: variable0=-1 width=1 height=1 xoffset=0 yoffset=0 optional_bytes=0 coded_bytes=0 bottom_up=0",
  };
  for (const std::string &t : bad_frames) EXPECT_FALSE(parse_ase_frame_facts(t, &back, &optional_back, &error)) << t;
  // A text that someone typed in the editor is no facts text, so it is not parsed as one.
  EXPECT_FALSE(is_ase_facts("walk cycle, redrawn"));
}

}  // namespace

namespace {

// Packs from a path instead of bytes, so that the notes can name the sprite and the palette file
// beside it. The same sprite is packed three times: with a reduced cell, refused by exact, and
// refused for its boxes.
TEST(AsepritePackFile, TheSummaryNotesAndTheRefusalsNameTheTagAndFrame) {
  edited e;
  e.s.palette[11] = {1, 2, 3};
  e.s.frames.push_back(e.s.frames[0]);  // a seventh frame, in no tag
  cel &c = e.s.frames[0].cels[0];
  // Three pixels on row 0 and three on row 1 take indexes 20 to 25: six new colours in one cell,
  // which holds at most 4.
  for (int i = 0; i < 3; ++i) c.pixels[i] = static_cast<uint8_t>(20 + i), c.pixels[c.width + i] = static_cast<uint8_t>(23 + i);
  const fs::path path = e.base.folder / "edited.aseprite";
  test::write_file(path, write(e.s));
  std::vector<uint8_t> dcc;
  pack_summary summary;
  std::vector<std::string> notes;
  ase_pack_error error;
  ASSERT_TRUE(ase_pack_sprite(path.string(), pack_options(), &dcc, &summary, &notes, &error)) << error.text;
  EXPECT_EQ(summary.cells_reduced, 1);
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0], path.string() + ": 1 frames in no tag, not packed (the first: frame 6)");
  EXPECT_EQ(notes[1], path.string() + ": its palette is not " + e.base.folder.string() +
                          "/act1.dat's; the indexes are packed as they are, and the palette file is not changed");
  pack_options exact;
  exact.exact = true;
  EXPECT_FALSE(ase_pack_sprite(path.string(), exact, &dcc, &summary, &notes, &error));
  EXPECT_EQ(error.fault, pack_fault::colours);
  EXPECT_EQ(error.text.rfind(path.string() + ": direction 0 (tag \"d00\"), frame 0 (sprite frame 0): ", 0), 0u)
      << error.text;

  // Facts whose boxes the decoder cannot hold: the sprite's fault, told at its place before packing.
  e.s.frames[4].cels[0].text =
      "kovrast frame: variable0=1 width=60000 height=60000 xoffset=-5 yoffset=3 optional_bytes=3 coded_bytes=0 "
      "bottom_up=0 optional=0ab101";
  test::write_file(path, write(e.s));
  EXPECT_FALSE(ase_pack_sprite(path.string(), pack_options(), &dcc, &summary, &notes, &error));
  EXPECT_EQ(error.fault, pack_fault::loader);
  // The facts put frame 1 at columns -5 to 59994 and rows -59996 to 3. With the direction's other
  // frames, which reach column -7 and row 4, that makes 60002 x 60001.
  EXPECT_EQ(error.text, path.string() + ": direction 1 (tag \"d01\"): frames of 60002 x 60001 pixels; the file's "
                                        "frames would hold more than 2146435072 bytes");
}

// The text of a refusal by the writer, in the sprite's terms.
TEST(AsepritePackFile, TheWritersRefusalNamesTheTagAndTheSpriteFrame) {
  // One error filled in step by step: the text names a direction or a frame only once it is set.
  ase_pack_error e;
  e.text = "what";
  EXPECT_EQ(ase_refusal_text(e), "the writer refuses the animation: what");
  e.direction = 1, e.tag = "walk";
  EXPECT_EQ(ase_refusal_text(e), "the writer refuses direction 1 (tag \"walk\"): what");
  e.frame = 2, e.sprite_frame = 7;
  EXPECT_EQ(ase_refusal_text(e), "the writer refuses direction 1 (tag \"walk\"), frame 2 (sprite frame 7): what");
}

}  // namespace

namespace {

// The bytes of a sprite changed one at a time (every byte of the header and
// the first frame's chunks, every fifth of the cels after them): each change
// is read or refused with a message, never more (the sanitizer build checks
// the reads).
TEST(AsepriteRefusals, EveryByteChangedIsReadOrRefused) {
  converted c(small_animation());
  // Bounds the run: below 8000 bytes there are at most 2000 + 1200 places, each packed three
  // times.
  ASSERT_LT(c.sprite.size(), 8000u);
  int refused = 0;
  for (size_t i = 0; i < c.sprite.size(); i += i < 2000 ? 1 : 5)
    for (uint8_t v : {uint8_t{0}, uint8_t{0xFF}, static_cast<uint8_t>(c.sprite[i] ^ 0x81)}) {
      std::vector<uint8_t> bytes = c.sprite;
      bytes[i] = v;
      const packed_sprite p = pack_sprite(bytes);
      if (!p.error.empty()) ++refused;
      // Either an error or a file, never both and never neither.
      EXPECT_EQ(p.error.empty(), !p.dcc.empty()) << i;
    }
  // Were no change refused, the loop would not have tested the refusals.
  EXPECT_GT(refused, 0);
}

}  // namespace

namespace {

// The canvas cropped by 3 columns on the left, as the editor crops it: every
// cel and the origin slice 3 to the left; what is left of the canvas is gone.
TEST(AsepriteEdits, ACroppedCanvasClipsTheCelsAndKeepsTheSpriteCoordinates) {
  edited e;
  e.s.width -= 3;
  for (frame &f : e.s.frames)
    for (cel &c : f.cels) c.x -= 3;
  // The origin goes from canvas column 7 to 4, so canvas column 0 is now sprite column -4, the
  // first one kept.
  e.s.slices.at(0).second.x -= 3;
  const packed_sprite p = e.pack();
  ASSERT_EQ(p.error, "");
  const decoded after = decode(p.dcc);
  ASSERT_EQ(after.failure, "");
  // The canvas started at x -7: sprite columns -7 to -5 are cut away, the rest stays.
  for (int d = 0; d < 2; ++d)
    for (int f = 0; f < 3; ++f)
      for (int32_t y = -4; y <= 4; ++y)
        for (int32_t x = -7; x <= 8; ++x)
          EXPECT_EQ(after.at(d, f, x, y), x < -4 ? 0 : e.before.at(d, f, x, y)) << d << " " << f << " " << x << ", " << y;
  // Makes sure the crop did cut drawn pixels, and the comparison above was not of an unchanged
  // file.
  EXPECT_TRUE(p.dcc != e.base.folder_dcc);
}

}  // namespace
