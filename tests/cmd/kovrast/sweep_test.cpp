// Damaged files through the built tool: every prefix of a few files made by the
// project's writer, and a few thousand seeded bit flips and byte changes of
// them. Each run must end by itself with status 0 or 1, print nothing on
// standard error, and name its failure after status 1 (tests/support/dcc_tool_outcome.h).
// A sample of the same inputs runs under valgrind, which also sees what the
// graphics library does with the decoder's bitmaps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "dcc_seeds.h"
#include "dcc_tool_outcome.h"
#include "test_support.h"

namespace {

// The writer's files that are cut and flipped: all five streams; optional
// bytes with raw values; two directions; equal cells in bottom-up frames that
// grow and move.
const char *const sources[] = {"flag3-moving.dcc", "flag1-optional.dcc", "two-directions.dcc", "flag2-sprite.dcc"};

std::vector<uint8_t> source_bytes(const std::string &name) {
  for (const dcc_seed &s : dcc_seed_files())
    if (s.name == name) return s.bytes;
  ADD_FAILURE() << "no seed file " << name;
  return {};
}

// A palette, so that runs on damaged files write their frames too.
std::vector<uint8_t> palette_bytes() {
  std::vector<uint8_t> p(768);
  for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>(i * 7 + 3);
  return p;
}

struct rng {
  uint64_t state;
  explicit rng(uint64_t seed) : state(seed) {}
  uint64_t next() {  // splitmix64
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  size_t below(size_t n) { return static_cast<size_t>(next() % n); }
};

struct damaged {
  std::string what;
  std::vector<uint8_t> bytes;
};

// Damage number `n` of a file, the same on every run: one bit flipped, a byte
// replaced by a random or a boundary value, a few bits flipped at once, or a
// 32-bit little-endian field replaced by a boundary value. Half of them fall
// in the first 48 bytes, where the file header, the direction header and the
// frame headers lie.
damaged damage(const std::vector<uint8_t> &file, uint64_t n) {
  rng r(n * 7919 + file.size());
  damaged d{"", file};
  auto position = [&] {
    return r.below(2) == 0 ? r.below(std::min<size_t>(48, file.size())) : r.below(file.size());
  };
  static const uint8_t boundary8[] = {0x00, 0xFF, 0x7F, 0x80, 0x01, 0xFE};
  static const uint32_t boundary32[] = {0, 0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u, 0x100u, 0x101u, 0xFFFFu, 0x10000u};
  switch (r.below(5)) {
    case 0: {
      size_t p = position();
      unsigned bit = static_cast<unsigned>(r.below(8));
      d.bytes[p] ^= static_cast<uint8_t>(1u << bit);
      d.what = "bit " + std::to_string(bit) + " of byte " + std::to_string(p) + " flipped";
      break;
    }
    case 1: {
      size_t p = position();
      d.bytes[p] = static_cast<uint8_t>(r.next());
      d.what = "byte " + std::to_string(p) + " set to " + std::to_string(d.bytes[p]);
      break;
    }
    case 2: {
      size_t p = position();
      d.bytes[p] = boundary8[r.below(sizeof boundary8)];
      d.what = "byte " + std::to_string(p) + " set to " + std::to_string(d.bytes[p]);
      break;
    }
    case 3: {
      int count = 2 + static_cast<int>(r.below(3));
      d.what = "bits flipped:";
      for (int i = 0; i < count; ++i) {
        size_t p = position();
        unsigned bit = static_cast<unsigned>(r.below(8));
        d.bytes[p] ^= static_cast<uint8_t>(1u << bit);
        d.what += " " + std::to_string(p) + "." + std::to_string(bit);
      }
      break;
    }
    default: {
      size_t p = position();
      uint32_t v = boundary32[r.below(sizeof boundary32 / sizeof boundary32[0])];
      for (size_t i = 0; i < 4 && p + i < d.bytes.size(); ++i) d.bytes[p + i] = static_cast<uint8_t>(v >> (8 * i));
      d.what = "32 bits at byte " + std::to_string(p) + " set to " + std::to_string(v);
      break;
    }
  }
  return d;
}

constexpr size_t prefixes_per_case = 60;
constexpr uint64_t damages_per_source = 600;
constexpr uint64_t damages_per_case = 150;

struct sweep_case {
  std::string source;
  bool prefixes;  // every prefix, or seeded damage
  size_t first, count;
};

std::vector<sweep_case> sweep_cases() {
  std::vector<sweep_case> cases;
  for (const char *name : sources) {
    const size_t size = source_bytes(name).size();
    for (size_t first = 0; first <= size; first += prefixes_per_case)
      cases.push_back({name, true, first, std::min(prefixes_per_case, size + 1 - first)});
    for (uint64_t first = 0; first < damages_per_source; first += damages_per_case)
      cases.push_back({name, false, first, damages_per_case});
  }
  return cases;
}

// Keeps the test names readable in CTest's listing.
void PrintTo(const sweep_case &c, std::ostream *os) {
  *os << c.source << (c.prefixes ? " prefixes " : " damage ") << c.first << ".." << c.first + c.count - 1;
}

std::string case_name(const testing::TestParamInfo<sweep_case> &info) {
  std::string name = info.param.source.substr(0, info.param.source.find('.'));
  for (char &c : name)
    if (c == '-') c = '_';
  return name + (info.param.prefixes ? "_prefixes_" : "_damage_") + std::to_string(info.param.first);
}

class Sweep : public testing::TestWithParam<sweep_case> {};

// A prefix keeps every byte up to the cut; the writer's last byte always holds
// pixel codes, so every strict prefix fails and only the whole file decodes.
TEST_P(Sweep, EndsCleanlyWithItsMessage) {
  const sweep_case &c = GetParam();
  const std::vector<uint8_t> file = source_bytes(c.source);
  ASSERT_FALSE(file.empty());
  test::temp_dir dir;
  if (!c.prefixes) test::write_file(dir.path / "act1.dat", palette_bytes());
  for (size_t i = c.first; i < c.first + c.count; ++i) {
    damaged d = c.prefixes ? damaged{"first " + std::to_string(i) + " bytes",
                                     std::vector<uint8_t>(file.begin(), file.begin() + static_cast<long>(i))}
                           : damage(file, i);
    if (!c.prefixes) d.what += " (damage " + std::to_string(i) + ")";
    test::write_file(dir.path / "in.dcc", d.bytes);
    test::run_result r = test::run_tool(dcc_watchdog_args(KOVRAST_EXE, {"in.dcc"}), dir.path, dcc_watchdog_program);
    EXPECT_EQ(dcc_outcome_fault("in.dcc", r.status, r.signal, r.out, r.err), "") << c.source << ", " << d.what;
    if (c.prefixes) {
      EXPECT_EQ(r.status, i < file.size() ? 1 : 0) << c.source << ", " << d.what;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(WriterFiles, Sweep, testing::ValuesIn(sweep_cases()), case_name);

// Under valgrind: the whole file, three prefixes that end in the file header,
// the frame headers and the pixel codes, and damages that fail deep in decoding
// or still decode. Definite and indirect leaks count as errors.
class SweepUnderValgrind : public testing::TestWithParam<const char *> {};

TEST_P(SweepUnderValgrind, CleanOnASample) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the tool is built with AddressSanitizer, which valgrind cannot run";
#else
  ASSERT_STRNE(KOVRAST_VALGRIND, "") << "valgrind is needed (scripts/setup.sh installs it)";
  const std::vector<uint8_t> file = source_bytes(GetParam());
  ASSERT_FALSE(file.empty());
  std::vector<damaged> sample = {{"whole file", file}};
  for (size_t cut : {size_t{9}, size_t{40}, file.size() - 1})
    sample.push_back({"first " + std::to_string(cut) + " bytes",
                      std::vector<uint8_t>(file.begin(), file.begin() + static_cast<long>(cut))});
  for (uint64_t n : {3u, 17u, 101u, 250u}) {
    sample.push_back(damage(file, n));
    sample.back().what += " (damage " + std::to_string(n) + ")";
  }

  test::temp_dir dir;
  test::write_file(dir.path / "act1.dat", palette_bytes());
  for (const damaged &d : sample) {
    test::write_file(dir.path / "in.dcc", d.bytes);
    test::run_result r = test::run_tool(
        dcc_watchdog_args(KOVRAST_VALGRIND, {"--quiet", "--error-exitcode=99", "--leak-check=full",
                                             "--errors-for-leak-kinds=definite,indirect", KOVRAST_EXE, "in.dcc"}),
        dir.path, dcc_watchdog_program);
    EXPECT_EQ(dcc_outcome_fault("in.dcc", r.status, r.signal, r.out, r.err), "") << GetParam() << ", " << d.what;
  }
#endif
}

INSTANTIATE_TEST_SUITE_P(WriterFiles, SweepUnderValgrind, testing::ValuesIn(sources),
                         [](const testing::TestParamInfo<const char *> &info) {
                           std::string name = info.param;
                           name = name.substr(0, name.find('.'));
                           for (char &c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

}  // namespace
