// Writes the seeds of the kovrast-pack fuzz target (see pack_fuzz.cpp for the
// layout of an input): make_pack_seeds <directory> <path/to/kovrast>.
//
//   report-<seed>     kovrast's report of every decoder seed (tests/support/dcc_seeds.cpp),
//                     and of the first half of each (a failed run)
//   pcx-<what>        8-bit PCX images written by the graphics library, with
//                     the fuzz palette and with another one
//   png-<what>        PNG images of every kind: indexed, grey of 1 and 8 bits,
//                     grey with a transparent grey, RGB of 8 and 16 bits, RGBA,
//                     interlaced
//   cell-<what>       cells of 3 to 25 colours, with and without index 0
#define ALLEGRO_NO_MAGIC_MAIN
#include <allegro.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "dcc_seeds.h"
#include "pack_palette.h"
#include "pcx_file.h"

namespace fs = std::filesystem;

namespace {

// The width must stay at 8 or less, because png_bytes packs a 1-bit row into a single byte.
constexpr int w = 7, h = 5;  // the images' size, as the input's bytes 1 and 2 give it

// Writes the selector byte that the fuzz target takes modulo 4, then the head (size bytes, if the
// kind has them), then the body. A file that could not be opened leaves the stream failed, so the
// result is false. An empty body is no failure: the seed then ends after its head.
bool write_seed(const fs::path &path, uint8_t kind, const std::vector<uint8_t> &head, const std::vector<uint8_t> &body) {
  std::ofstream out(path, std::ios::binary);
  out.put(static_cast<char>(kind));
  out.write(reinterpret_cast<const char *>(head.data()), static_cast<std::streamsize>(head.size()));
  out.write(reinterpret_cast<const char *>(body.data()), static_cast<std::streamsize>(body.size()));
  return static_cast<bool>(out);
}

// A file that cannot be opened reads as an empty vector, the same as an empty file.
std::vector<uint8_t> read_all(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// kovrast's standard output for `dcc`, run in `dir` (without a palette file,
// so that it writes no image).
std::vector<uint8_t> report_of(const std::string &kovrast, const fs::path &dir, const std::vector<uint8_t> &dcc) {
  // Both names are fixed, so each call overwrites the files of the one before; calls sharing a
  // directory must not overlap.
  const fs::path in = dir / "in.dcc", out = dir / "report.txt";
  // The stream is a temporary, closed at the end of this statement, so the bytes are in the file
  // before the command below reads it.
  std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char *>(dcc.data()),
                                            static_cast<std::streamsize>(dcc.size()));
  // The command changes directory first, so a relative path to the program would no longer
  // resolve; main passes an absolute one.
  const std::string command = "cd '" + dir.string() + "' && '" + kovrast + "' in.dcc > report.txt";
  // Only a command that could not be started gives up here. A non-zero exit status is let through,
  // because the report of a failed run is a wanted seed too.
  if (std::system(command.c_str()) == -1) return {};
  return read_all(out);
}

// Every fourth diagonal is index 0 and the rest fall in 1 to 255, so 0 appears only where it is
// meant to. For example, pixel(4, 0) is 0, and pixel(6, 4) is 1 + 266 % 255 = 12.
uint8_t pixel(int x, int y) { return (x + y) % 4 == 0 ? 0 : static_cast<uint8_t>(1 + (x * 37 + y * 11) % 255); }

std::vector<uint8_t> pcx_bytes(const fs::path &dir, const palette8 &palette) {
  BITMAP *bmp = create_bitmap_ex(8, w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) bmp->line[y][x] = pixel(x, y);
  PALETTE pal;
  // Allegro's palette entries have 6 bits a channel, 0 to 63, so the two low bits are dropped: 255
  // becomes 63.
  for (int i = 0; i < 256; ++i)
    pal[i] = {static_cast<unsigned char>(palette[i].r >> 2), static_cast<unsigned char>(palette[i].g >> 2),
              static_cast<unsigned char>(palette[i].b >> 2), 0};
  const fs::path file = dir / "seed.pcx";
  save_pcx(file.c_str(), bmp, pal);
  destroy_bitmap(bmp);
  return read_all(file);
}

struct png_kind {
  const char *name;
  int colour_type, depth;
  bool interlaced, transparent;
};

// Encodes the pixel() pattern as one PNG file and returns its bytes, or an empty vector when
// libpng reports an error.
std::vector<uint8_t> png_bytes(const fs::path &dir, const png_kind &k, const palette8 &palette) {
  const fs::path file = dir / "seed.png";
  FILE *out = fopen(file.c_str(), "wb");
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // With no error handler given above, libpng jumps back here on an error; the write struct and
  // the file are released on this path as well.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    fclose(out);
    return {};
  }
  png_init_io(png, out);
  png_set_IHDR(png, info, w, h, k.depth, k.colour_type, k.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color colours[256];
  // One entry covers index 0 alone; palette entries beyond the end of the table count as opaque.
  png_byte alpha[1] = {0};
  png_color_16 grey = {};
  if (k.colour_type == PNG_COLOR_TYPE_PALETTE) {
    for (int i = 0; i < 256; ++i) colours[i] = {palette[i].r, palette[i].g, palette[i].b};
    png_set_PLTE(png, info, colours, 256);
    if (k.transparent) png_set_tRNS(png, info, alpha, 1, nullptr);
  } else if (k.transparent) {
    png_set_tRNS(png, info, nullptr, 0, &grey);
  }
  png_write_info(png, info);
  const int channels = k.colour_type == PNG_COLOR_TYPE_RGB ? 3 : k.colour_type == PNG_COLOR_TYPE_RGBA ? 4 : 1;
  const int bytes = k.depth == 16 ? 2 : 1;
  // All rows are kept until the end, since an interlaced image is written in several passes over
  // the whole picture.
  std::vector<std::vector<uint8_t>> rows(h);
  for (int y = 0; y < h; ++y) {
    std::vector<uint8_t> &row = rows[static_cast<size_t>(y)];
    if (k.depth == 1) {
      row.assign(1, 0);
      // The leftmost pixel goes into the highest bit, as PNG wants. Row 0 has index 0 at x = 0 and
      // x = 4, which gives 01110110, with the last bit as padding.
      for (int x = 0; x < w; ++x) row[0] |= static_cast<uint8_t>((pixel(x, y) != 0) << (7 - x));
      continue;
    }
    for (int x = 0; x < w; ++x) {
      const uint8_t index = pixel(x, y);
      const uint8_t c[4] = {palette[index].r, palette[index].g, palette[index].b, static_cast<uint8_t>(index ? 255 : 0)};
      // At depth 16 each byte is written twice, so 0x83 becomes 0x8383 and the byte order does not
      // matter.
      for (int ch = 0; ch < channels; ++ch)
        for (int b = 0; b < bytes; ++b)
          row.push_back(k.colour_type == PNG_COLOR_TYPE_PALETTE ? index : k.colour_type == PNG_COLOR_TYPE_GRAY ? c[1] : c[ch]);
    }
  }
  std::vector<png_bytep> pointers;
  for (auto &row : rows) pointers.push_back(row.data());
  png_write_image(png, pointers.data());  // every pass of an interlaced image
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  // Closing flushes the buffered output, which has to happen before the file is read back.
  fclose(out);
  return read_all(file);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: make_pack_seeds <directory> <path/to/kovrast>\n");
    return 2;
  }
  const fs::path dir = argv[1];
  // Made absolute because report_of runs the program from the scratch directory.
  const std::string kovrast = fs::absolute(argv[2]).string();
  fs::create_directories(dir);
  // A writable array, since mkdtemp replaces the X's in place.
  char tmpl[] = "/tmp/kovrast-pack-seeds-XXXXXX";
  const fs::path work = mkdtemp(tmpl);
  std::string error;
  // Has to come before pcx_bytes, which creates and saves a bitmap through the library.
  if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) {
    fprintf(stderr, "make_pack_seeds: can't start the graphics library: %s\n", allegro_error);
    return 1;
  }
  // Each later step is guarded by this flag, so after the first failed write no more seeds are
  // made, while the cleanup at the end still runs.
  bool ok = true;

  for (const dcc_seed &s : dcc_seed_files()) {
    // A name without a dot is kept whole, as rfind then gives npos.
    const std::string stem = s.name.substr(0, s.name.rfind('.'));
    ok = ok && write_seed(dir / ("report-" + stem), 0, {}, report_of(kovrast, work, s.bytes));
    const std::vector<uint8_t> half(s.bytes.begin(), s.bytes.begin() + static_cast<std::ptrdiff_t>(s.bytes.size() / 2));
    ok = ok && write_seed(dir / ("report-" + stem + "-half"), 0, {}, report_of(kovrast, work, half));
  }

  const palette8 palette = fuzz_palette();
  palette8 other = palette;
  // The pixels keep their indexes while the colours behind them change, so this image disagrees
  // with the palette the target reads against.
  std::reverse(other.begin(), other.end());
  // The target adds 1 to each byte modulo 64, so 6 and 4 give back 7 by 5.
  const std::vector<uint8_t> size = {w - 1, h - 1};
  ok = ok && write_seed(dir / "pcx-palette", 1, size, pcx_bytes(work, palette));
  ok = ok && write_seed(dir / "pcx-other-palette", 1, size, pcx_bytes(work, other));

  const png_kind kinds[] = {
      {"indexed", PNG_COLOR_TYPE_PALETTE, 8, false, true}, {"grey-1", PNG_COLOR_TYPE_GRAY, 1, false, false},
      {"grey-transparent", PNG_COLOR_TYPE_GRAY, 8, false, true}, {"rgb", PNG_COLOR_TYPE_RGB, 8, false, false},
      {"rgb-16", PNG_COLOR_TYPE_RGB, 16, false, false},         {"rgba", PNG_COLOR_TYPE_RGBA, 8, false, false},
      {"rgba-interlaced", PNG_COLOR_TYPE_RGBA, 8, true, false},
  };
  for (const png_kind &k : kinds)
    ok = ok && write_seed(dir / (std::string("png-") + k.name), 2, size, png_bytes(work, k, palette));

  struct cell_seed {
    const char *name;
    // The target undoes this with % 5 and / 5: 18 gives width 1 + 3 and height 1 + 3, so 16 pixels
    // must follow.
    uint8_t size;  // width - 1 + 5 * (height - 1)
    std::vector<uint8_t> pixels;
  };
  const cell_seed cells[] = {
      {"4x4-6-colours", 3 + 5 * 3, {1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 1, 2, 3, 4}},
      {"4x4-transparent", 3 + 5 * 3, {0, 0, 7, 8, 9, 10, 7, 8, 9, 10, 0, 0, 11, 12, 13, 14}},
      {"5x5-25-colours", 4 + 5 * 4, {}},
  };
  for (const cell_seed &c : cells) {
    std::vector<uint8_t> px = c.pixels;
    for (int i = 0; px.empty() && i < 25; ++i) px.push_back(static_cast<uint8_t>(1 + i * 10));
    std::vector<uint8_t> head = {c.size};
    ok = ok && write_seed(dir / (std::string("cell-") + c.name), 3, head, px);
  }
  // Done before the result is looked at, so the scratch directory goes away after a failed write
  // too.
  fs::remove_all(work);
  if (!ok) {
    fprintf(stderr, "make_pack_seeds: can't write the seeds into %s\n", dir.c_str());
    return 1;
  }
  return 0;
}
