// kovrast-batch --json: the summary as one JSON object on standard output,
// read back with Python's json module; the same facts as the text summary.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "batch_support.h"

namespace batch_test {
namespace {

// The JSON at `path` in lines that a test can compare: each file, then the
// totals, then whether seconds is a number and what stopped says.
const char *const flatten = R"(
import json, sys
d = json.load(open(sys.argv[1]))
for f in d['files']:
    print(f['input'], f['output'], f['status'], repr(f['message']), f['directions'], f['frames'], f['images'])
t = d['totals']
print('totals', t['files'], t['converted'], t['failed'], t['not_run'], t['frames'], t['images'])
print('seconds', type(d['seconds']) is float and d['seconds'] >= 0, 'stopped', d['stopped'])
)";

TEST(BatchJson, SummaryAsOneObjectOnStandardOutput) {
  scratch w;
  write_file(w.path / "act1.dat", palette_bytes());
  write_file(w.path / "in/walk.dcc", encode(animation(2, 3)));
  write_file(w.path / "in/deep/run.dcc", encode(animation(3, 2, {1})));
  std::vector<uint8_t> broken = encode(animation(1, 2));
  broken.resize(40);
  write_file(w.path / "in/broken.dcc", broken);
  write_file(w.path / "in/\xff name \"<q>\".dcc", std::vector<uint8_t>(3, 0));  // not UTF-8; too short to hold a header

  run_result r = batch({"-q", "--json", "--png", "-o", "out", "in"}, w.path);
  ASSERT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.err, "");
  write_text(w.path / "summary.json", r.out);
  run_result text = batch({"-q", "--force", "--png", "-o", "out", "in"}, w.path);
  const std::vector<std::string> why = lines_with(text.out, "in/broken.dcc: ");
  ASSERT_EQ(why.size(), 1u) << text.out;

  run_result read = run("/usr/bin/env", {"python3", "-c", flatten, (w.path / "summary.json").string()}, w.path);
  ASSERT_EQ(read.status, 0) << read.err << r.out;
  const auto why_of = [&](const std::string &line) { return line.substr(line.find(": ") + 2); };
  const std::vector<std::string> named = lines_with(text.out, " name ");
  ASSERT_EQ(named.size(), 1u) << text.out;
  // Files in the order of their paths; the name that is not UTF-8 with U+FFFD in place of its byte.
  EXPECT_EQ(read.out,
            "in/broken.dcc out/broken failed '" + why_of(why[0]) + "' 1 0 0\n"
            "in/deep/run.dcc out/deep/run converted '' 3 6 8\n"
            "in/walk.dcc out/walk converted '' 2 6 12\n"
            "in/\xef\xbf\xbd name \"<q>\".dcc out/\xef\xbf\xbd name \"<q>\" failed '" + why_of(named[0]) +
                "' None 0 0\n"
            "totals 4 2 2 0 12 20\n"
            "seconds True stopped None\n");
}

}  // namespace
}  // namespace batch_test
