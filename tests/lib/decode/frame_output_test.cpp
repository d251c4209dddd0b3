// Frame output: the copy kept in the frame record, the hand-over to the image
// writer, and the tally of images that the writer could not write.
#define ALLEGRO_NO_MAGIC_MAIN
#include <allegro.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dcc_file_header.h"
#include "dcc_frame_output.h"
#include "test_support.h"

namespace {

using test::bitmap_of;
using test::bitmap_ptr;

// A record with room for `frames` frames of `directions` directions, so that
// its release destroys the kept copies.
void make_room(dcc_file_rec *rec, int directions, int frames) {
  rec->directions = static_cast<uint8_t>(directions);
  rec->frames_per_dir = frames;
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
  make_room(rec.get(), 1, 1);
  bitmap_ptr frame{bitmap_of({"123", "456"})};

  EXPECT_EQ(dcc_save_frame(rec.get(), 0, 0, frame.bmp), 0);
  clear_to_color(frame.bmp, 9);  // the bitmap handed in is reused for the next frame
  ASSERT_NE(rec->frame[0][0].bmp, frame.bmp);
  EXPECT_EQ(test::bitmap_rows(rec->frame[0][0].bmp), (std::vector<std::string>{"123", "456"}));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), 1) << "only act1.dat";
  EXPECT_EQ(rec->unwritten.count, 0);
}

// The writer gets the frame, its direction and number, once the copy is kept.
TEST(FrameOutput, HandsTheFrameToTheWriterAfterKeepingIt) {
  with_writer writer(DCC_IMAGE_WRITTEN);
  test::record_ptr rec({});
  make_room(rec.get(), 3, 6);
  bitmap_ptr frame{bitmap_of({"7c0", "c71"})};

  EXPECT_EQ(dcc_save_frame(rec.get(), 2, 5, frame.bmp), 0);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].d, 2);
  EXPECT_EQ(calls[0].f, 5);
  EXPECT_EQ(calls[0].frame, (std::vector<std::string>{"7c0", "c71"}));
  EXPECT_EQ(calls[0].kept, (std::vector<std::string>{"7c0", "c71"}));
}

// Each outcome: the result, and the tally of images not written, whose first
// is the first that failed.
TEST(FrameOutput, ImagesNotWrittenAreTallied) {
  const struct {
    dcc_image_outcome outcome;
    int result, count;
  } cases[] = {{DCC_IMAGE_WRITTEN, 0, 0}, {DCC_IMAGE_SKIPPED, 1, 0}, {DCC_IMAGE_FAILED, 0, 3}};
  for (const auto &c : cases) {
    with_writer writer(c.outcome);
    test::record_ptr rec({});
    make_room(rec.get(), 2, 3);
    bitmap_ptr frame{bitmap_of({"5"})};
    const int order[][2] = {{0, 2}, {1, 0}, {1, 1}};
    for (const auto &df : order) EXPECT_EQ(dcc_save_frame(rec.get(), df[0], df[1], frame.bmp), c.result);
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
