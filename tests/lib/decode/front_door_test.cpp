// The library's front door (kovrast.h): files opened from memory and from a
// path, checked against what the kovrast command prints and writes for the
// same file (its standard output, its PCX images) and against the frames
// given to the writer; its failure texts; its arguments out of range.
#define ALLEGRO_NO_MAGIC_MAIN
#include <allegro.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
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
  EXPECT_STREQ(kovrast_version(), KOVRAST_PROJECT_VERSION);
}

// The header facts are the fields the writer wrote: the file header, each
// direction's header (its flag and width codes as the writer chose them) and
// each frame's header, whole.
TEST(FrontDoor, FactsAreTheHeadersAsWritten) {
  dcc_enc_file anim = animation(27);
  anim.facts.file_signature = 10;
  anim.facts.version = 2;
  anim.facts.tag = -77;
  anim.facts.final_dc6_size = 480;
  for (size_t d = 0; d < anim.directions.size(); ++d) {
    anim.directions[d].outsize_coded = 0x80000000u + static_cast<uint32_t>(d);
    for (size_t f = 0; f < anim.directions[d].frames.size(); ++f) {
      anim.directions[d].frames[f].variable0 = static_cast<uint32_t>(3 * f + 1);
      anim.directions[d].frames[f].coded_bytes = static_cast<uint32_t>(100 + d);
    }
  }
  std::vector<uint8_t> bytes;
  std::vector<dcc_enc_direction_stats> stats;
  std::string error;
  ASSERT_TRUE(dcc_encode_with_stats(anim, &bytes, &stats, &error)) << error;
  file_ptr file = open_bytes(bytes);
  ASSERT_EQ(kovrast_failed(file.get()), 0) << kovrast_error(file.get());

  dcc_file_facts header;
  ASSERT_EQ(kovrast_file_facts(file.get(), &header), 0);
  EXPECT_EQ(header.file_signature, 10);
  EXPECT_EQ(header.version, 2);
  EXPECT_EQ(header.directions, anim.directions.size());
  EXPECT_EQ(header.frames_per_dir, static_cast<int32_t>(anim.directions[0].frames.size()));
  EXPECT_EQ(header.tag, -77);
  EXPECT_EQ(header.final_dc6_size, 480);
  for (int d = 0; d < header.directions; ++d) {
    SCOPED_TRACE("direction " + std::to_string(d));
    dcc_direction_facts dir;
    ASSERT_EQ(kovrast_direction_facts(file.get(), d, &dir), 0);
    EXPECT_EQ(dir.outsize_coded, 0x80000000u + static_cast<uint32_t>(d));
    EXPECT_EQ(dir.compression_flag, static_cast<uint32_t>(stats[static_cast<size_t>(d)].header.compression_flag));
    for (int i = 0; i < DCC_NB_FRAME_FIELDS; ++i)
      EXPECT_EQ(dir.width_codes[i], stats[static_cast<size_t>(d)].header.width_codes[i]) << "field " << i;
    for (int f = 0; f < header.frames_per_dir; ++f) {
      const dcc_enc_frame &written = anim.directions[static_cast<size_t>(d)].frames[static_cast<size_t>(f)];
      dcc_frame_facts frame;
      ASSERT_EQ(kovrast_frame_facts(file.get(), d, f, &frame), 0);
      EXPECT_EQ(frame.variable0, written.variable0) << "frame " << f;
      EXPECT_EQ(frame.width, static_cast<uint32_t>(written.width)) << "frame " << f;
      EXPECT_EQ(frame.height, static_cast<uint32_t>(written.height)) << "frame " << f;
      EXPECT_EQ(frame.xoffset, written.xoffset) << "frame " << f;
      EXPECT_EQ(frame.yoffset, written.yoffset) << "frame " << f;
      EXPECT_EQ(frame.optional_bytes, written.optional.size()) << "frame " << f;
      EXPECT_EQ(frame.coded_bytes, written.coded_bytes) << "frame " << f;
      EXPECT_EQ(frame.bottom_up, written.bottom_up) << "frame " << f;
    }
  }
}

// Facts out of range, or of headers that decoding did not read whole: -1,
// and the record given is left as it was.
TEST(FrontDoor, FactsNotReadAreRefused) {
  const std::vector<uint8_t> good = encoded(animation(13));
  file_ptr file = open_bytes(good);
  // Cut inside the last direction's frame headers: the directions before it
  // are read, that one is not.
  dcc_file_facts header;
  ASSERT_EQ(kovrast_file_facts(file.get(), &header), 0);
  ASSERT_GT(header.directions, 1);
  int32_t last_offset = 0;
  std::memcpy(&last_offset, good.data() + DCC_FILE_HEADER_BYTES + 4 * (header.directions - 1), 4);
  const std::vector<uint8_t> cut(good.begin(), good.begin() + last_offset + 9);
  file_ptr cut_file = open_bytes(cut);
  ASSERT_EQ(kovrast_failed(cut_file.get()), 1);
  file_ptr empty(kovrast_open_memory(nullptr, 0));
  file_ptr missing(kovrast_open_path("/nonexistent/kovrast/a.dcc"));

  const int last = header.directions - 1;
  const struct {
    const char *name;
    const kovrast_file *file;
    int d, f;
    bool file_read, direction_read;
  } cases[] = {
      {"decoded", file.get(), 0, 0, true, true},
      {"direction out of range", file.get(), header.directions, 0, true, false},
      {"negative direction", file.get(), -1, 0, true, false},
      {"frame out of range", file.get(), 0, header.frames_per_dir, true, false},
      {"negative frame", file.get(), 0, -1, true, false},
      {"direction before the cut", cut_file.get(), last - 1, 0, true, true},
      {"direction cut in its frame headers", cut_file.get(), last, 0, true, false},
      {"empty file", empty.get(), 0, 0, false, false},
      {"file not loaded", missing.get(), 0, 0, false, false},
      {"no handle", nullptr, 0, 0, false, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    dcc_file_facts fh;
    std::memset(&fh, 0xA5, sizeof fh);
    const dcc_file_facts fh_before = fh;
    EXPECT_EQ(kovrast_file_facts(c.file, &fh), c.file_read ? 0 : -1);
    if (!c.file_read) {
      EXPECT_EQ(std::memcmp(&fh, &fh_before, sizeof fh), 0);
    }
    dcc_direction_facts dh;
    std::memset(&dh, 0xA5, sizeof dh);
    const dcc_direction_facts dh_before = dh;
    dcc_frame_facts fr;
    std::memset(&fr, 0xA5, sizeof fr);
    const dcc_frame_facts fr_before = fr;
    EXPECT_EQ(kovrast_frame_facts(c.file, c.d, c.f, &fr), c.direction_read ? 0 : -1);
    if (!c.direction_read) {
      EXPECT_EQ(std::memcmp(&fr, &fr_before, sizeof fr), 0);
    }
    if (c.f == 0) {
      EXPECT_EQ(kovrast_direction_facts(c.file, c.d, &dh), c.direction_read ? 0 : -1);
      if (!c.direction_read) {
        EXPECT_EQ(std::memcmp(&dh, &dh_before, sizeof dh), 0);
      }
    }
  }
  EXPECT_EQ(kovrast_file_facts(file.get(), nullptr), -1);
}

// Each kind of failure has its status beside its text, and a text of its own.
TEST(FrontDoor, StatusTellsTheKindOfFailure) {
  const std::vector<uint8_t> good = encoded(animation(19));
  test::temp_dir dir;
  test::write_file(dir.path / "a.dcc", good);
  file_ptr decoded = open_bytes(good);
  file_ptr from_path(kovrast_open_path((dir.path / "a.dcc").c_str()));
  file_ptr cut = open_bytes(damaged(good));
  file_ptr capped(kovrast_open_memory_capped(good.data(), good.size(), 1000));
  file_ptr missing(kovrast_open_path((dir.path / "missing.dcc").c_str()));
  file_ptr folder(kovrast_open_path(dir.path.c_str()));
  const struct {
    const char *name;
    const kovrast_file *file;
    int status;
  } cases[] = {
      {"decoded", decoded.get(), KOVRAST_OK},
      {"decoded from a path", from_path.get(), KOVRAST_OK},
      {"cut short", cut.get(), KOVRAST_DECODING_FAILED},
      {"over the memory cap", capped.get(), KOVRAST_OVER_MEMORY_CAP},
      {"missing", missing.get(), KOVRAST_LOADING_FAILED},
      {"a folder", folder.get(), KOVRAST_LOADING_FAILED},
      {"no handle", nullptr, KOVRAST_OUT_OF_MEMORY},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(kovrast_status(c.file), c.status) << kovrast_error(c.file);
    EXPECT_EQ(kovrast_failed(c.file), c.status != KOVRAST_OK);
  }
  const std::vector<int> statuses = {KOVRAST_OK, KOVRAST_LOADING_FAILED, KOVRAST_DECODING_FAILED,
                                     KOVRAST_OVER_MEMORY_CAP, KOVRAST_OUT_OF_MEMORY};
  for (size_t i = 0; i < statuses.size(); ++i)
    for (size_t j = 0; j < i; ++j)
      EXPECT_STRNE(kovrast_status_text(statuses[i]), kovrast_status_text(statuses[j]));
  EXPECT_STREQ(kovrast_status_text(KOVRAST_OUT_OF_MEMORY), "out of memory");
  EXPECT_STREQ(kovrast_status_text(-1), "unknown status");
  EXPECT_STREQ(kovrast_status_text(5), "unknown status");
}

// A cap given to one open holds for that file alone: the files opened after
// it have the default again, and a cap out of range is taken to its ends.
TEST(FrontDoor, CapOfOneOpenHoldsForThatFileAlone) {
  const std::vector<uint8_t> bytes = encoded(animation(3));
  file_ptr plain = open_bytes(bytes);
  const std::string report = report_of(plain.get());
  const struct {
    int64_t cap;
    int status;
  } cases[] = {{0, KOVRAST_OVER_MEMORY_CAP},
               {-5, KOVRAST_OVER_MEMORY_CAP},
               {int64_t{2047} << 20, KOVRAST_OK},
               {int64_t{1} << 40, KOVRAST_OK}};
  for (const auto &c : cases) {
    SCOPED_TRACE("cap " + std::to_string(c.cap));
    file_ptr capped(kovrast_open_memory_capped(bytes.data(), bytes.size(), c.cap));
    EXPECT_EQ(kovrast_status(capped.get()), c.status) << kovrast_error(capped.get());
    if (c.status == KOVRAST_OK) {
      EXPECT_EQ(report_of(capped.get()), report);
    } else {
      EXPECT_NE(std::string(kovrast_error(capped.get())).find("more than the 0 bytes that decoding may hold"),
                std::string::npos)
          << kovrast_error(capped.get());
    }
    file_ptr after = open_bytes(bytes);
    EXPECT_EQ(kovrast_status(after.get()), KOVRAST_OK);
  }
}

// Memory that can't be had is told apart from a damaged file: a file within
// the memory cap (two pixels 12,000 apart: a direction box of 144 million
// pixels, some 800 MB of bitmaps and grids) opened in a child process whose
// address space can't grow by that much. Not in a sanitized build, whose
// shadow memory an address-space limit does not allow for.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KOVRAST_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KOVRAST_TEST_SANITIZED 1
#endif
#endif
TEST(FrontDoor, MemoryThatCannotBeHadIsOutOfMemory) {
#ifdef KOVRAST_TEST_SANITIZED
  GTEST_SKIP() << "an address-space limit does not go with the sanitizers";
#endif
  dcc_enc_file anim;
  dcc_enc_direction dir;
  dcc_enc_frame near, far;
  near.width = near.height = 1;
  near.pixels = {5};
  far = near;
  far.xoffset = far.yoffset = 12000;
  dir.frames = {near, far};
  anim.directions = {dir};
  const std::vector<uint8_t> bytes = encoded(anim);
  fflush(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Room for 64 MiB more than the child holds now.
    long pages = 0;
    FILE *statm = fopen("/proc/self/statm", "r");
    if (!statm || fscanf(statm, "%ld", &pages) != 1) _exit(20);
    fclose(statm);
    const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (rlim_t{64} << 20);
    const struct rlimit room = {limit, limit};
    if (setrlimit(RLIMIT_AS, &room) != 0) _exit(21);
    kovrast_file *file = kovrast_open_memory(bytes.data(), bytes.size());
    const int status = kovrast_status(file);  // a null handle: out of memory too
    _exit(status == KOVRAST_OUT_OF_MEMORY ? 0 : 10 + status);
  }
  int wait_status = 0;
  ASSERT_EQ(waitpid(child, &wait_status, 0), child);
  ASSERT_TRUE(WIFEXITED(wait_status)) << "the child did not end by itself";
  EXPECT_EQ(WEXITSTATUS(wait_status), 0) << "10 + the status given, or 20, 21: the child's set-up failed";
}

// A FIFO, with no writer, is refused at once as a file that can't be
// opened, and holds no other thread: a file opened while a thread is on the
// FIFO decodes.
TEST(FrontDoor, FifoIsRefusedWithoutWaiting) {
  test::temp_dir dir;
  const std::string fifo = (dir.path / "pipe.dcc").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
  const test::run_result run = test::run_tool({(dir.path / "missing.dcc").string()}, dir.path);

  file_ptr file(kovrast_open_path(fifo.c_str()));
  ASSERT_TRUE(file);
  EXPECT_EQ(kovrast_status(file.get()), KOVRAST_LOADING_FAILED);
  std::string expected = run.out;
  const std::string missing = (dir.path / "missing.dcc").string();
  expected.replace(expected.find(missing), missing.size(), fifo);
  expected.replace(expected.find(missing), missing.size(), fifo);
  EXPECT_EQ(kovrast_error(file.get()), expected);
  EXPECT_EQ(report_of(file.get()), "");

  // And the FIFO is still there, unread, for a writer to use.
  struct stat st;
  ASSERT_EQ(stat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
  EXPECT_EQ(fd, -1) << "no reader was left open on the FIFO";
  if (fd >= 0) close(fd);
}

// A direction of frames without a column has frames of no pixels: each is
// given whole with nothing copied, whatever the destination (null included).
TEST(FrontDoor, FramesOfNoPixelsAreGivenWithoutTouchingTheDestination) {
  dcc_enc_file anim;
  dcc_enc_direction dir;
  for (int f = 0; f < 2; ++f) {
    dcc_enc_frame frame;
    frame.width = 0;
    frame.height = 3;
    frame.yoffset = 2;
    dir.frames.push_back(frame);
  }
  anim.directions = {dir};
  file_ptr file = open_bytes(encoded(anim));
  ASSERT_EQ(kovrast_failed(file.get()), 0) << kovrast_error(file.get());
  const kovrast_box box = kovrast_direction_box(file.get(), 0);
  EXPECT_EQ(box.width, 0);
  EXPECT_EQ(box.height, 3);
  uint8_t room = 7;
  for (int f = 0; f < 2; ++f) {
    EXPECT_EQ(kovrast_frame_pixels(file.get(), 0, f, nullptr, 0), 0);
    EXPECT_EQ(kovrast_frame_pixels(file.get(), 0, f, &room, 0), 0);
  }
  EXPECT_EQ(room, 7);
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
