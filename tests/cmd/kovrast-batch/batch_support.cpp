#include "batch_support.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace batch_test {

void write_file(const fs::path &path, const std::vector<uint8_t> &bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void write_text(const fs::path &path, const std::string &text, bool executable) {
  write_file(path, std::vector<uint8_t>(text.begin(), text.end()));
  if (executable) chmod(path.c_str(), 0755);
}

std::vector<uint8_t> read_file(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string read_text(const fs::path &path) {
  std::vector<uint8_t> bytes = read_file(path);
  return std::string(bytes.begin(), bytes.end());
}

namespace {
std::vector<char *> argv_of(const std::string &program, const std::vector<std::string> &args) {
  std::vector<char *> argv{const_cast<char *>(program.c_str())};
  for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  return argv;
}

int status_of(int raw) { return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw); }
}  // namespace

run_result run(const std::string &program, const std::vector<std::string> &args, const fs::path &cwd) {
  scratch streams;
  const fs::path out = streams.path / "out", err = streams.path / "err";
  std::vector<char *> argv = argv_of(program, args);
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(126);
    int in = open("/dev/null", O_RDONLY);
    int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0), dup2(o, 1), dup2(e, 2);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int raw = 0;
  waitpid(pid, &raw, 0);
  return {status_of(raw), read_text(out), read_text(err)};
}

run_result run_on_terminal(const std::string &program, const std::vector<std::string> &args, const fs::path &cwd) {
  std::vector<char *> argv = argv_of(program, args);
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(126);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  run_result r;
  char buffer[4096];
  for (;;) {
    ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;  // EIO once the child has closed its side
    r.out.append(buffer, static_cast<size_t>(n));
  }
  close(master);
  int raw = 0;
  waitpid(pid, &raw, 0);
  r.status = status_of(raw);
  return r;
}

run_result batch(const std::vector<std::string> &args, const fs::path &cwd) {
  return run(KOVRAST_BATCH_EXE, args, cwd);
}

std::string kovrast_path() { return KOVRAST_EXE; }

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
      frame.yoffset = frame.height - 1 + f % 3;
      frame.bottom_up = 0;            // yoffset names the bottom row
      const uint8_t a = static_cast<uint8_t>(1 + 40 * d + f), b = static_cast<uint8_t>(a + 128);
      for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x)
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
  return {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(4 * i + 3)};
}

std::vector<uint8_t> palette_bytes() {
  std::vector<uint8_t> bytes;
  for (int i = 0; i < 256; ++i) {
    rgb c = palette_colour(i);
    bytes.insert(bytes.end(), {c.b, c.g, c.r});
  }
  return bytes;
}

std::vector<std::string> file_names(const fs::path &folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto &entry : fs::directory_iterator(folder, ec))
    if (!entry.is_directory()) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> lines_with(const std::string &text, const std::string &part) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.find(part) != std::string::npos) lines.push_back(line);
  return lines;
}

}  // namespace batch_test
