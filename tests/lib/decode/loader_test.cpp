// Loading a file into a new record, and the loader's refusals.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "dcc_error.h"
#include "dcc_loader.h"
#include "test_support.h"

namespace {

// Loads small files made in temporary folders and checks both sides of the loader's contract:
// success gives a record that the caller must pass to dcc_release, while refusal gives null and
// leaves the reason in dcc_error.
TEST(Loader, ImageAndSizeOfTheFileInAZeroRecord) {
  test::temp_dir dir;
  const std::vector<uint8_t> bytes = {0x74, 6, 1, 2, 3};
  test::write_file(dir.path / "a.dcc", bytes);
  dcc_file_rec *record = dcc_disk_load((dir.path / "a.dcc").c_str());
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->size, 5);
  EXPECT_EQ(std::vector<uint8_t>(record->buffer, record->buffer + 5), bytes);
  EXPECT_FALSE(record->header_done);
  EXPECT_EQ(record->directions, 0);
  // An entry far into the frame table shows that the zeroing reaches well past the record's first
  // fields.
  EXPECT_EQ(record->frame[31][255].bmp, nullptr);
  dcc_release(record);
}

// A size of 0 is a successful load, and the buffer is still non-null.
TEST(Loader, EmptyFileLoads) {
  test::temp_dir dir;
  test::write_file(dir.path / "empty.dcc", {});
  dcc_file_rec *record = dcc_disk_load((dir.path / "empty.dcc").c_str());
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->size, 0);
  EXPECT_NE(record->buffer, nullptr);
  dcc_release(record);
}

TEST(Loader, RefusesWhatItCannotOpen) {
  test::temp_dir dir;
  for (const std::string &path : {(dir.path / "missing.dcc").string(), dir.path.string()}) {
    // Text left from before must be replaced, not appended to; the exact comparison below would
    // show any remainder.
    strcpy(dcc_error, "earlier text");
    EXPECT_EQ(dcc_disk_load(path.c_str()), nullptr);
    EXPECT_EQ(std::string(dcc_error), "dcc_disk_load() : can't open " + path + "\n");
  }
}

TEST(Loader, RefusesAFileLongerThanItsSizeFieldHolds) {
  test::temp_dir dir;
  const std::string path = (dir.path / "huge.dcc").string();
  test::write_file(path, {});
  // 2^31 is 2147483648, one byte over the limit and so the smallest size refused.
  ASSERT_EQ(truncate(path.c_str(), int64_t{1} << 31), 0);  // sparse: takes no disk space
  EXPECT_EQ(dcc_disk_load(path.c_str()), nullptr);
  EXPECT_EQ(std::string(dcc_error),
            "dcc_disk_load() : file of 2147483648 bytes is too big (more than 2147483647) for " + path + "\n");
}

}  // namespace
