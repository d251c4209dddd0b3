// Eight threads at once through the front door, each on files of its own:
// opened from memory and from a path, every accessor over every direction
// and frame (and past them), the pixels at two strides, both reports, then
// closed; again and again. Built with ThreadSanitizer, which fails the run
// on any data race; every answer must also be the one that the same calls
// gave on one thread before the others started.
//
// Usage: front_door_stress [ROUNDS]   (default 20); exit 0, or 1 naming the
// thread and the file whose answers differed.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "dcc_encoder.h"
#include "dcc_fixture_animation.h"
#include "files.h"
#include "kovrast.h"
#include "temp_dir.h"

namespace {

constexpr int nb_threads = 8;

// One input: bytes, opened from memory or from a file holding them.
struct input {
  std::vector<uint8_t> bytes;
  std::string path;  // empty: from memory
};

void add_int(std::string *out, long long v) { *out += std::to_string(v) + ' '; }

void add_box(std::string *out, const kovrast_box &b) {
  for (int32_t v : {b.x, b.y, b.width, b.height}) add_int(out, v);
}

// Everything the front door says of one input, in one string.
std::string answers(const input &in) {
  kovrast_file *file = in.path.empty() ? kovrast_open_memory(in.bytes.data(), in.bytes.size())
                                       : kovrast_open_path(in.path.c_str());
  std::string out;
  add_int(&out, kovrast_failed(file));
  add_int(&out, kovrast_status(file));
  out += kovrast_error(file);
  add_int(&out, kovrast_directions(file));
  add_int(&out, kovrast_frames_per_direction(file));
  add_box(&out, kovrast_file_box(file));
  dcc_file_facts header;
  if (kovrast_file_facts(file, &header) == 0)
    for (long long v : {header.file_signature, header.version, header.directions}) add_int(&out, v);
  const int dirs = kovrast_directions(file), frames = kovrast_frames_per_direction(file);
  std::vector<uint8_t> pixels;
  for (int d = -1; d <= dirs; ++d) {
    add_box(&out, kovrast_direction_box(file, d));
    dcc_direction_facts dir;
    add_int(&out, kovrast_direction_facts(file, d, &dir));
    const kovrast_box box = kovrast_direction_box(file, d);
    for (int f = -1; f <= frames; ++f) {
      add_box(&out, kovrast_frame_box(file, d, f));
      add_int(&out, kovrast_frame_xoffset(file, d, f));
      add_int(&out, kovrast_frame_yoffset(file, d, f));
      dcc_frame_facts frame;
      if (kovrast_frame_facts(file, d, f, &frame) == 0) add_int(&out, frame.optional_bytes);
      size_t size = 0;
      const uint8_t *optional = kovrast_frame_optional_bytes(file, d, f, &size);
      if (optional) out.append(reinterpret_cast<const char *>(optional), size);
      for (size_t stride : {static_cast<size_t>(box.width), static_cast<size_t>(box.width) + 3}) {
        pixels.assign(stride * static_cast<size_t>(box.height > 0 ? box.height : 0) + 1, 0);
        add_int(&out, kovrast_frame_pixels(file, d, f, pixels.data(), stride));
        out.append(pixels.begin(), pixels.end());
      }
    }
  }
  size_t size = 0;
  char *report = kovrast_report_string(file, &size);
  if (report) out.append(report, size);
  kovrast_free(report);
  FILE *sink = fopen("/dev/null", "w");
  if (sink) {
    add_int(&out, kovrast_report_file(file, sink));
    fclose(sink);
  }
  kovrast_close(file);
  return out;
}

std::vector<uint8_t> encoded(uint32_t seed) {
  dcc_fixture_options options;
  options.max_frames = 5;
  std::vector<uint8_t> bytes;
  std::string error;
  if (!dcc_encode(dcc_fixture_random_animation(seed, options), &bytes, &error)) {
    fprintf(stderr, "front_door_stress: the writer failed: %s", error.c_str());
    exit(1);
  }
  return bytes;
}

}  // namespace

int main(int argc, char **argv) {
  const int rounds = argc > 1 ? atoi(argv[1]) : 20;
  test::temp_dir dir;
  // Per thread two files of its own: one whole, one cut short (it fails in
  // decoding after the directions before the cut); odd threads open theirs
  // from a path.
  std::vector<std::vector<input>> inputs(nb_threads);
  for (int t = 0; t < nb_threads; ++t) {
    std::vector<uint8_t> whole = encoded(100 + static_cast<uint32_t>(t));
    std::vector<uint8_t> cut(whole.begin(), whole.end() - static_cast<long>(whole.size() / 3));
    for (std::vector<uint8_t> *bytes : {&whole, &cut}) {
      input in{*bytes, ""};
      if (t % 2) {
        in.path = (dir.path / ("t" + std::to_string(t) + "-" + std::to_string(inputs[t].size()) + ".dcc")).string();
        test::write_file(in.path, in.bytes);
      }
      inputs[t].push_back(in);
    }
  }
  std::vector<std::vector<std::string>> expected(nb_threads);
  for (int t = 0; t < nb_threads; ++t)
    for (const input &in : inputs[t]) expected[t].push_back(answers(in));

  std::vector<int> wrong(nb_threads, -1);
  std::vector<std::thread> threads;
  for (int t = 0; t < nb_threads; ++t)
    threads.emplace_back([&, t] {
      for (int r = 0; r < rounds && wrong[t] < 0; ++r)
        for (size_t i = 0; i < inputs[t].size(); ++i)
          if (answers(inputs[t][i]) != expected[t][i]) wrong[t] = static_cast<int>(i);
    });
  for (std::thread &t : threads) t.join();
  int status = 0;
  for (int t = 0; t < nb_threads; ++t)
    if (wrong[t] >= 0) {
      fprintf(stderr, "front_door_stress: thread %i, file %i: not the answers given on one thread\n", t, wrong[t]);
      status = 1;
    }
  if (status == 0) printf("front_door_stress: %i threads x %i rounds x 2 files, every answer the same\n", nb_threads, rounds);
  return status;
}
