/*
 * Runs the built commands for the tests and makes their inputs in memory. A test usually builds
 * frames with animation(), turns them into file bytes with encode(), and runs batch() on them in a
 * scratch folder. palette_colour() is the one source of the palette, so the file from
 * palette_bytes() and the colours a test expects agree.
 */
#include "batch_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "palettes.h"

namespace batch_test {

run_result batch(const std::vector<std::string> &args, const fs::path &cwd) {
  return run(KOVRAST_BATCH_EXE, args, cwd);
}

std::string kovrast_path() { return KOVRAST_EXE; }

run_result batch_measured(const std::vector<std::string> &args, const fs::path &cwd, long *peak_kib) {
  // Python's resource module reads the child's peak from the kernel once it is reaped.
  static const char *const measure = R"(
import resource, subprocess, sys
status = subprocess.run(sys.argv[2:]).returncode
open(sys.argv[1], 'w').write(str(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss))
sys.exit(status if status >= 0 else 128 - status)
)";
  const fs::path peak = cwd / ".peak-kib";
  // With -c, sys.argv[1] is the peak file and the rest is the command. A child killed by signal 11
  // gives -11 and exits as 139; without a peak file the caller gets -1.
  std::vector<std::string> all = {"python3", "-c", measure, peak.string(), KOVRAST_BATCH_EXE};
  all.insert(all.end(), args.begin(), args.end());
  run_result r = run("/usr/bin/env", all, cwd);
  *peak_kib = fs::exists(peak) ? std::stol(read_text(peak)) : -1;
  fs::remove(peak);
  return r;
}

dcc_enc_file animation(int directions, int frames, const std::vector<int> &empty) {
  dcc_enc_file file;
  for (int d = 0; d < directions; ++d) {
    const bool no_pixels = std::find(empty.begin(), empty.end(), d) != empty.end();
    dcc_enc_direction dir;
    for (int f = 0; f < frames; ++f) {
      dcc_enc_frame frame;
      frame.width = no_pixels ? 0 : 5 + d;
      frame.height = no_pixels ? 4 : 6 + f % 2;
      frame.xoffset = no_pixels ? 0 : f;  // the box moves right frame by frame
      // The top row lands at f % 3: frame 2 is 6 high with yoffset 7, so it covers rows 2 to 7.
      frame.yoffset = frame.height - 1 + f % 3;
      frame.bottom_up = 0;            // yoffset names the bottom row
      // Direction 1, frame 2 gives 43 and 171. Keep a below 128, or b wraps to 0, the clear index,
      // and frames below 40, or directions share indexes.
      const uint8_t a = static_cast<uint8_t>(1 + 40 * d + f), b = static_cast<uint8_t>(a + 128);
      for (int y = 0; y < static_cast<int>(frame.height); ++y)
        for (int x = 0; x < static_cast<int>(frame.width); ++x)
          frame.pixels.push_back((x + y + f) % 3 == 0 ? 0 : (x + 2 * y) % 3 == 0 ? a : b);
      dir.frames.push_back(frame);
    }
    file.directions.push_back(dir);
  }
  return file;
}

std::vector<uint8_t> encode(const dcc_enc_file &file) {
  std::vector<uint8_t> bytes;
  std::string error;
  if (!dcc_encode(file, &bytes, &error)) {
    fprintf(stderr, "the writer refused a test animation: %s\n", error.c_str());
    abort();
  }
  return bytes;
}

rgb palette_colour(int i) {
  // Blue wraps modulo 256: index 64 gives 259, stored as 3.
  return {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(4 * i + 3)};
}

std::vector<uint8_t> palette_bytes() {
  std::vector<test::palette_entry> entries;
  for (int i = 0; i < 256; ++i) {
    const rgb c = palette_colour(i);
    entries.push_back({i, c.b, c.g, c.r});
  }
  return test::palette_file(entries);
}

std::vector<std::string> lines_with(const std::string &text, const std::string &part) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.find(part) != std::string::npos) lines.push_back(line);
  return lines;
}

}  // namespace batch_test
