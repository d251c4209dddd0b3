// Frame output: the copy kept in the frame record, the hand-over to the image
// writer, and the tally of images that the writer could not write.
#define ALLEGRO_NO_MAGIC_MAIN
#include <allegro.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dcc_decode.h"
#include "dcc_frame_output.h"
#include "test_support.h"

namespace {

using test::bitmap_of;
using test::bitmap_ptr;

// A record with room for `frames` frames of `directions` directions, so that
// its release destroys the kept copies, and direction d's bitmap drawn from
// `rows` (owned by the record).
void make_room(dcc_file_rec *rec, int directions, int frames, int d, const std::vector<std::string> &rows) {
  rec->directions = static_cast<uint8_t>(directions);
  rec->frames_per_dir = frames;
  rec->direction[d].bmp = bitmap_of(rows);
}

// What the writer under test was given, and what it answers.
struct writer_call {
  int d, f;
  std::vector<std::string> frame, kept;
};
std::vector<writer_call> calls;
dcc_image_outcome answer = DCC_IMAGE_WRITTEN;

dcc_image_outcome recording_writer(const dcc_file_rec *record, int d, int f, BITMAP *frame_bmp) {
  calls.push_back({d, f, test::bitmap_rows(frame_bmp), test::bitmap_rows(record->frame[d][f].bmp)});
  return answer;
}

// Installs the recording writer for the life of the object.
struct with_writer {
  explicit with_writer(dcc_image_outcome a) {
    calls.clear();
    answer = a;
    dcc_frame_image_writer = recording_writer;
  }
  ~with_writer() { dcc_frame_image_writer = nullptr; }
};

// Without a writer (every use of the library but the kovrast command) the
// frame is kept and nothing is written, even beside a palette file.
TEST(FrameOutput, KeepsACopyAndWritesNoFile) {
  test::temp_dir dir;
  test::in_directory cd(dir.path);
  test::write_file("act1.dat", test::palette_file({}));
  test::record_ptr rec({});
  make_room(rec.get(), 1, 1, 0, {"123", "456"});

  dcc_save_frame(rec.get(), 0, 0, 0, 0, 3, 2);
  clear_to_color(rec->direction[0].bmp, 9);  // the direction bitmap goes on with the next frame
  ASSERT_NE(rec->frame[0][0].bmp, rec->direction[0].bmp);
  EXPECT_EQ(test::bitmap_rows(rec->frame[0][0].bmp), (std::vector<std::string>{"123", "456"}));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), 1) << "only act1.dat";
  EXPECT_EQ(rec->unwritten.count, 0);
}

// The kept frame is the frame's rectangle of the direction bitmap on colour
// 0, at the direction bitmap's size, whatever its fresh memory held; the
// writer gets it, with its direction and number.
TEST(FrameOutput, KeepsTheFramesRectangleOnColourZeroAndHandsItToTheWriter) {
  with_writer writer(DCC_IMAGE_WRITTEN);
  test::record_ptr rec({});
  make_room(rec.get(), 3, 6, 2, {"1234", "5678", "9abc"});
  const struct {
    int f;
    int32_t x, y, w, h;
    std::vector<std::string> kept;
  } cases[] = {
      {0, 1, 1, 2, 2, {"0000", "0670", "0ab0"}},
      {1, 0, 0, 4, 3, {"1234", "5678", "9abc"}},
      {2, 3, 0, 1, 3, {"0004", "0008", "000c"}},
      {3, 2, 1, 0, 0, {"0000", "0000", "0000"}},
      {4, 0, 1, 4, 1, {"0000", "5678", "0000"}},  // whole rows
      {5, 0, 0, 4, 2, {"1234", "5678", "0000"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE("frame " + std::to_string(c.f));
    calls.clear();
    dcc_save_frame(rec.get(), 2, c.f, c.x, c.y, c.w, c.h);
    EXPECT_EQ(test::bitmap_rows(rec->frame[2][c.f].bmp), c.kept);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].d, 2);
    EXPECT_EQ(calls[0].f, c.f);
    EXPECT_EQ(calls[0].frame, c.kept);
    EXPECT_EQ(calls[0].kept, c.kept) << "the writer is given the kept copy";
  }
  EXPECT_EQ(test::bitmap_rows(rec->direction[2].bmp), (std::vector<std::string>{"1234", "5678", "9abc"}));
}

// Each outcome: the tally of images not written, whose first is the first
// that failed.
TEST(FrameOutput, ImagesNotWrittenAreTallied) {
  const struct {
    dcc_image_outcome outcome;
    int count;
  } cases[] = {{DCC_IMAGE_WRITTEN, 0}, {DCC_IMAGE_SKIPPED, 0}, {DCC_IMAGE_FAILED, 3}};
  for (const auto &c : cases) {
    with_writer writer(c.outcome);
    test::record_ptr rec({});
    make_room(rec.get(), 2, 3, 0, {"5"});
    rec->direction[1].bmp = bitmap_of({"6"});
    const int order[][2] = {{0, 2}, {1, 0}, {1, 1}};
    for (const auto &df : order) dcc_save_frame(rec.get(), df[0], df[1], 0, 0, 1, 1);
    EXPECT_EQ(calls.size(), 3u);
    EXPECT_EQ(rec->unwritten.count, c.count) << c.outcome;
    if (c.count) {
      EXPECT_EQ(rec->unwritten.first_direction, 0);
      EXPECT_EQ(rec->unwritten.first_frame, 2);
    }
    EXPECT_EQ(dcc_error[0], 0) << "the tally writes no text";
  }
}

// The tally is of one decoding call, like the error text.
TEST(FrameOutput, EveryDecodingCallStartsANewTally) {
  test::record_ptr rec(test::dcc_file({}, {}));
  rec->unwritten = {4, 1, 7};
  EXPECT_EQ(dcc_decode_directions(rec.get(), 0xFFFFFFFFu), 0);
  EXPECT_EQ(rec->unwritten.count, 0);
}

}  // namespace
