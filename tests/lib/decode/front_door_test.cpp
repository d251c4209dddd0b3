// The library's front door (kovrast.h): files opened from memory and from a
// path, checked against what the kovrast command prints and writes for the
// same file (its standard output, its PCX images) and against the frames
// given to the writer; its failure texts; its arguments out of range.
#define ALLEGRO_NO_MAGIC_MAIN
#include <allegro.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "dcc_encoder.h"
#include "dcc_fixture_animation.h"
#include "kovrast.h"
#include "test_support.h"

namespace {

struct file_closer {
  void operator()(kovrast_file *f) const { kovrast_close(f); }
};
using file_ptr = std::unique_ptr<kovrast_file, file_closer>;

file_ptr open_bytes(const std::vector<uint8_t> &bytes) {
  return file_ptr(kovrast_open_memory(bytes.data(), bytes.size()));
}

std::string report_of(const kovrast_file *file) {
  size_t size = 0;
  char *text = kovrast_report_string(file, &size);
  EXPECT_NE(text, nullptr);
  std::string copy(text ? text : "", size);
  if (text) {
    EXPECT_EQ(text[size], 0) << "NUL-ended";
  }
  kovrast_free(text);
  return copy;
}

// The pixels of one frame, row by row at the direction box's width.
std::vector<uint8_t> pixels_of(const kovrast_file *file, int d, int f) {
  const kovrast_box box = kovrast_direction_box(file, d);
  std::vector<uint8_t> pixels(static_cast<size_t>(box.width) * static_cast<size_t>(box.height));
  EXPECT_EQ(kovrast_frame_pixels(file, d, f, pixels.data(), static_cast<size_t>(box.width)), 0);
  return pixels;
}

dcc_enc_file animation(uint32_t seed) {
  dcc_fixture_options options;
  options.max_frames = 4;
  return dcc_fixture_random_animation(seed, options);
}

std::vector<uint8_t> encoded(const dcc_enc_file &file) {
  std::vector<uint8_t> bytes;
  std::string error;
  if (!dcc_encode(file, &bytes, &error)) ADD_FAILURE() << error;
  return bytes;
}

// A file whose last direction is cut inside its pixel codes: decoding fails
// after the directions before it.
std::vector<uint8_t> damaged(std::vector<uint8_t> bytes) {
  bytes.resize(bytes.size() - 6);
  return bytes;
}

// Every frame, box and offset from memory is the writer's frame, and the
// same file from a path gives the same.
TEST(FrontDoor, FramesAreTheWritersFromMemoryAndFromAPath) {
  for (uint32_t seed : {3u, 11u, 40u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const dcc_enc_file anim = animation(seed);
    const std::vector<uint8_t> bytes = encoded(anim);
    test::temp_dir dir;
    test::write_file(dir.path / "a.dcc", bytes);
    file_ptr memory = open_bytes(bytes);
    file_ptr path(kovrast_open_path((dir.path / "a.dcc").c_str()));
    ASSERT_TRUE(memory && path);
    EXPECT_EQ(kovrast_failed(memory.get()), 0) << kovrast_error(memory.get());
    EXPECT_STREQ(kovrast_error(memory.get()), "");

    const auto expected = dcc_expected_frames(anim);
    ASSERT_EQ(kovrast_directions(memory.get()), static_cast<int>(anim.directions.size()));
    for (int d = 0; d < kovrast_directions(memory.get()); ++d) {
      const auto &frames = anim.directions[static_cast<size_t>(d)].frames;
      ASSERT_EQ(kovrast_frames_per_direction(memory.get()), static_cast<int>(frames.size()));
      const kovrast_box dir = kovrast_direction_box(memory.get(), d);
      for (int f = 0; f < static_cast<int>(frames.size()); ++f) {
        const dcc_enc_frame &frame = frames[static_cast<size_t>(f)];
        const dcc_enc_image &image = expected[static_cast<size_t>(d)][static_cast<size_t>(f)];
        EXPECT_EQ(dir.width, image.width);
        EXPECT_EQ(dir.height, image.height);
        EXPECT_EQ(pixels_of(memory.get(), d, f), image.pixels) << d << ", " << f;
        EXPECT_EQ(pixels_of(path.get(), d, f), image.pixels) << d << ", " << f;
        const dcc_box_rec box = dcc_frame_box(frame);
        const kovrast_box got = kovrast_frame_box(memory.get(), d, f);
        EXPECT_EQ(got.x, box.xmin - dir.x);
        EXPECT_EQ(got.y, box.ymin - dir.y);
        EXPECT_EQ(got.width, box.width);
        EXPECT_EQ(got.height, box.height);
        EXPECT_EQ(kovrast_frame_xoffset(memory.get(), d, f), frame.xoffset);
        EXPECT_EQ(kovrast_frame_yoffset(memory.get(), d, f), frame.yoffset);
        size_t size = 99;
        const uint8_t *optional = kovrast_frame_optional_bytes(memory.get(), d, f, &size);
        EXPECT_EQ(std::vector<uint8_t>(optional, optional + size), frame.optional);
        EXPECT_EQ(optional == nullptr, frame.optional.empty());
      }
    }
    EXPECT_EQ(report_of(memory.get()), report_of(path.get()));
  }
}

// The report is kovrast's standard output for the file, and the frames its
// images, read back with the graphics library's PCX reader.
TEST(FrontDoor, ReportAndPixelsAreWhatKovrastPrintsAndWrites) {
  const std::vector<uint8_t> bytes = encoded(animation(21));
  test::temp_dir dir;
  test::write_file(dir.path / "a.dcc", bytes);
  test::write_file(dir.path / "act1.dat", test::palette_file({}));
  const test::run_result run = test::run_tool({"a.dcc"}, dir.path);
  ASSERT_EQ(run.status, 0) << run.out;

  file_ptr file = open_bytes(bytes);
  EXPECT_EQ(report_of(file.get()), run.out);
  int images = 0;
  for (int d = 0; d < kovrast_directions(file.get()); ++d)
    for (int f = 0; f < kovrast_frames_per_direction(file.get()); ++f, ++images) {
      const kovrast_box box = kovrast_direction_box(file.get(), d);
      PALETTE palette;
      BITMAP *bmp = load_pcx((dir.path / test::image_name(static_cast<size_t>(d), static_cast<size_t>(f))).c_str(),
                             palette);
      ASSERT_NE(bmp, nullptr);
      std::vector<uint8_t> written;
      for (int y = 0; y < bmp->h; ++y) written.insert(written.end(), bmp->line[y], bmp->line[y] + bmp->w);
      EXPECT_EQ(bmp->w, box.width);
      destroy_bitmap(bmp);
      EXPECT_EQ(pixels_of(file.get(), d, f), written) << d << ", " << f;
    }
  EXPECT_GT(images, 1);
}

// The report into a stream is the report as a string; a stream that can't
// be written fails.
TEST(FrontDoor, ReportIntoAStream) {
  file_ptr file = open_bytes(encoded(animation(5)));
  const std::string expected = report_of(file.get());
  std::FILE *out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(kovrast_report_file(file.get(), out), 0);
  std::rewind(out);
  std::string got;
  for (int c; (c = std::fgetc(out)) != EOF;) got += static_cast<char>(c);
  std::fclose(out);
  EXPECT_EQ(got, expected);

  std::FILE *full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  EXPECT_EQ(kovrast_report_file(file.get(), full), -1);
  std::fclose(full);
}

// A file that fails to decode: kovrast prints the error text, a line end and
// the report of what was decoded, which the library gives the same.
TEST(FrontDoor, DecodingFailureIsTheTextKovrastPrints) {
  const std::vector<uint8_t> bytes = damaged(encoded(animation(9)));
  test::temp_dir dir;
  test::write_file(dir.path / "cut.dcc", bytes);
  const test::run_result run = test::run_tool({"cut.dcc"}, dir.path);
  ASSERT_EQ(run.status, 1);

  file_ptr path;
  {
    test::in_directory cd(dir.path);
    path.reset(kovrast_open_path("cut.dcc"));
  }
  ASSERT_TRUE(path);
  EXPECT_EQ(kovrast_failed(path.get()), 1);
  EXPECT_EQ(kovrast_error(path.get()) + std::string("\n") + report_of(path.get()), run.out);

  // From memory, the file is named "<memory>" and decodes as far.
  file_ptr memory = open_bytes(bytes);
  const std::string head = "Fatal error while decoding cut.dcc :\n";
  ASSERT_EQ(run.out.compare(0, head.size(), head), 0);
  EXPECT_EQ("Fatal error while decoding <memory> :\n" + run.out.substr(head.size()),
            kovrast_error(memory.get()) + std::string("\n") + report_of(memory.get()));
  // The frames decoded before the failure are there; the last one is not.
  const int last = kovrast_directions(memory.get()) - 1;
  ASSERT_GT(last, 0);
  std::vector<uint8_t> room(1 << 16);
  EXPECT_EQ(kovrast_frame_pixels(memory.get(), 0, 0, room.data(), 256), 0);
  EXPECT_EQ(kovrast_frame_pixels(memory.get(), last, kovrast_frames_per_direction(memory.get()) - 1, room.data(),
                                 256),
            -1);
}

// The memory cap holds for files opened after it is set, and a file over it
// fails with the decoder's refusal; the default comes back with 2047 MiB.
TEST(FrontDoor, MemoryCapRefusesFilesOpenedAfterIt) {
  const std::vector<uint8_t> bytes = encoded(animation(3));
  file_ptr before = open_bytes(bytes);
  kovrast_set_memory_cap(0);
  file_ptr refused = open_bytes(bytes);
  kovrast_set_memory_cap(int64_t{2047} << 20);
  file_ptr after = open_bytes(bytes);
  ASSERT_TRUE(before && refused && after);
  EXPECT_EQ(kovrast_failed(before.get()), 0);
  EXPECT_EQ(kovrast_failed(refused.get()), 1);
  EXPECT_NE(std::string(kovrast_error(refused.get())).find("bytes"), std::string::npos) << kovrast_error(refused.get());
  EXPECT_EQ(kovrast_failed(after.get()), 0);
  EXPECT_EQ(report_of(after.get()), report_of(before.get()));
}

// A file that can't be loaded: the text alone, as kovrast prints it, and an
// empty report.
TEST(FrontDoor, LoadingFailureIsTheTextKovrastPrints) {
  test::temp_dir dir;
  const std::string missing = (dir.path / "missing.dcc").string();
  const test::run_result run = test::run_tool({missing}, dir.path);
  file_ptr file(kovrast_open_path(missing.c_str()));
  ASSERT_TRUE(file);
  EXPECT_EQ(kovrast_failed(file.get()), 1);
  EXPECT_EQ(kovrast_error(file.get()), run.out);
  EXPECT_EQ(report_of(file.get()), "");
  EXPECT_EQ(kovrast_directions(file.get()), 0);
  EXPECT_EQ(kovrast_frame_pixels(file.get(), 0, 0, nullptr, 0), -1);
}

// An empty image from memory loads and fails in decoding, as an empty file.
TEST(FrontDoor, EmptyImageFailsInDecoding) {
  file_ptr file(kovrast_open_memory(nullptr, 0));
  ASSERT_TRUE(file);
  EXPECT_EQ(kovrast_failed(file.get()), 1);
  EXPECT_STREQ(kovrast_error(file.get()),
               "Fatal error while decoding <memory> :\ndcc_read_bytes() : want to read behind the end (0 >= 0)\n");
}

// Directions and frames out of range, strides too short, no destination, no
// file: zeros and -1, nothing touched.
TEST(FrontDoor, ArgumentsOutOfRange) {
  file_ptr file = open_bytes(encoded(animation(13)));
  const int dirs = kovrast_directions(file.get()), frames = kovrast_frames_per_direction(file.get());
  ASSERT_GT(dirs, 0);
  ASSERT_GT(frames, 0);
  const kovrast_box box = kovrast_direction_box(file.get(), 0);
  ASSERT_GT(box.width, 1);
  std::vector<uint8_t> room(static_cast<size_t>(box.width) * static_cast<size_t>(box.height), 7);
  const std::vector<uint8_t> untouched = room;

  const struct {
    const kovrast_file *file;
    int d, f;
  } cases[] = {{file.get(), -1, 0}, {file.get(), dirs, 0}, {file.get(), 0, -1}, {file.get(), 0, frames},
               {file.get(), 32, 0}, {file.get(), 0, 256},  {nullptr, 0, 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.d) + ", " + std::to_string(c.f));
    const kovrast_box fb = kovrast_frame_box(c.file, c.d, c.f);
    EXPECT_EQ(fb.x | fb.y | fb.width | fb.height, 0);
    EXPECT_EQ(kovrast_frame_xoffset(c.file, c.d, c.f), 0);
    EXPECT_EQ(kovrast_frame_yoffset(c.file, c.d, c.f), 0);
    size_t size = 5;
    EXPECT_EQ(kovrast_frame_optional_bytes(c.file, c.d, c.f, &size), nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(kovrast_frame_pixels(c.file, c.d, c.f, room.data(), static_cast<size_t>(box.width)), -1);
    if (c.f == 0) {
      const kovrast_box db = kovrast_direction_box(c.file, c.d);
      EXPECT_EQ(db.x | db.y | db.width | db.height, 0);
    }
  }
  EXPECT_EQ(kovrast_frame_pixels(file.get(), 0, 0, room.data(), static_cast<size_t>(box.width) - 1), -1);
  EXPECT_EQ(kovrast_frame_pixels(file.get(), 0, 0, nullptr, static_cast<size_t>(box.width)), -1);
  EXPECT_EQ(room, untouched);
  EXPECT_EQ(kovrast_directions(nullptr), 0);
  EXPECT_EQ(kovrast_failed(nullptr), 1);
  EXPECT_STREQ(kovrast_error(nullptr), "");
  EXPECT_EQ(kovrast_report_file(nullptr, stdout), -1);
  kovrast_close(nullptr);
  EXPECT_STREQ(kovrast_version(), "1.0");
}

// Files opened from several threads at once come out as one at a time: the
// failure texts, which pass through the decoder's one error text, included.
TEST(FrontDoor, CallsFromThreadsAreSerialised) {
  const std::vector<uint8_t> good = encoded(animation(17)), cut = damaged(good);
  const std::string good_report = report_of(open_bytes(good).get());
  file_ptr cut_file = open_bytes(cut);
  const std::string cut_text = kovrast_error(cut_file.get()) + report_of(cut_file.get());
  std::vector<std::thread> threads;
  std::vector<int> wrong(8, 0);
  for (size_t t = 0; t < wrong.size(); ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 5; ++i) {
        file_ptr file = open_bytes(t % 2 ? cut : good);
        const std::string text = t % 2 ? kovrast_error(file.get()) + report_of(file.get()) : report_of(file.get());
        wrong[t] += text != (t % 2 ? cut_text : good_report);
      }
    });
  for (std::thread &t : threads) t.join();
  for (size_t t = 0; t < wrong.size(); ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

}  // namespace
