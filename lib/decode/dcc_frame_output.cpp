// Frame image output.
//
// The palette file "act1.dat", in the working directory, is read anew for each
// frame: its first 768 bytes are 256 entries of blue, green, red, 8 bits each,
// which become the library's 6-bit components (each byte shifted right by 2).
// Components past the end of a shorter file are 0.
//
// The image is "d%02i-f%03i.pcx" in the working directory, 8 bits per pixel, of
// the direction box's size, written by the library's PCX writer. An image of
// width or height 0 has no valid PCX form (the format stores the last column
// and row), so such a frame is kept in the record but written to no file.
//
// The library's writer does not see a write that fails once its buffer is
// handed to the system (a full disk reports success), so it writes into
// memory, and the image reaches its file in one checked write: under a
// temporary name beside it, renamed over the image's name once complete. A
// file of that name is thus the whole new image, or what was there before.
// An image that can't be written leaves its name in dcc_error; decoding goes
// on.
#include "dcc_frame_output.h"

#include <allegro.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "dcc_error.h"

namespace {

// The bytes that the library's PCX writer hands to a PACKFILE, kept in memory.
struct dcc_memory_file {
  std::vector<unsigned char> bytes;
};

int dcc_memory_putc(int c, void *userdata) {
  static_cast<dcc_memory_file *>(userdata)->bytes.push_back(static_cast<unsigned char>(c));
  return c;
}
long dcc_memory_fwrite(const void *p, long n, void *userdata) {
  auto *file = static_cast<dcc_memory_file *>(userdata);
  const auto *bytes = static_cast<const unsigned char *>(p);
  file->bytes.insert(file->bytes.end(), bytes, bytes + n);
  return n;
}
int dcc_memory_fclose(void *) { return 0; }
int dcc_memory_no_read(void *) { return EOF; }
int dcc_memory_no_ungetc(int, void *) { return EOF; }
long dcc_memory_no_fread(void *, long, void *) { return 0; }
int dcc_memory_no_fseek(void *, int) { return -1; }
int dcc_memory_feof(void *) { return 0; }
int dcc_memory_ferror(void *) { return 0; }

PACKFILE_VTABLE dcc_memory_vtable = {dcc_memory_fclose,  dcc_memory_no_read,  dcc_memory_no_ungetc,
                                     dcc_memory_no_fread, dcc_memory_putc,     dcc_memory_fwrite,
                                     dcc_memory_no_fseek, dcc_memory_feof,     dcc_memory_ferror};

// Writes all of `bytes` to `name` through a temporary file beside it; false
// when any step fails, leaving `name` as it was and no temporary file behind.
bool dcc_write_whole_file(const char *name, const std::vector<unsigned char> &bytes) {
  char temp[32];
  snprintf(temp, sizeof temp, "%s.tmp", name);
  int fd = open(temp, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  bool ok = done == bytes.size();
  ok = close(fd) == 0 && ok;
  ok = ok && rename(temp, name) == 0;
  if (!ok) unlink(temp);
  return ok;
}

// The first image that could not be written is named; the images after it
// are counted on a second line. A message of another kind in dcc_error means
// that this run has not failed to write an image yet (every decoding call
// starts with an empty text).
void dcc_note_unwritten(const char *name) {
  static const char first[] = "dcc_save_frame() : can't write ";
  static int more = 0;
  if (strncmp(dcc_error, first, sizeof first - 1) != 0) {
    more = 0;
    dcc_error_set("dcc_save_frame() : can't write %s\n", name);
    return;
  }
  ++more;
  char *second = strchr(dcc_error, '\n');
  if (second) second[1] = 0;
  dcc_error_append("dcc_save_frame() : can't write %i more image%s\n", more, more == 1 ? "" : "s");
}

}  // namespace

void dcc_frame_file_name(int d, int f, char name[16]) { snprintf(name, 16, "d%02i-f%03i.pcx", d, f); }

bool dcc_read_palette(RGB *palette) {
  // A plain descriptor: the file is opened for every frame, and read whole
  // with (normally) one read.
  const int fd = open("act1.dat", O_RDONLY);
  if (fd < 0) return false;
  unsigned char bytes[768] = {};
  size_t got = 0;
  while (got < sizeof bytes) {  // up to the 768th byte or the end of the file
    ssize_t n = read(fd, bytes + got, sizeof bytes - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // what a short file lacks stays 0
    got += static_cast<size_t>(n);
  }
  close(fd);
  for (int i = 0; i < DCC_PALETTE_SIZE; ++i) {
    palette[i].b = static_cast<unsigned char>(bytes[3 * i] >> 2);
    palette[i].g = static_cast<unsigned char>(bytes[3 * i + 1] >> 2);
    palette[i].r = static_cast<unsigned char>(bytes[3 * i + 2] >> 2);
    palette[i].filler = 0;
  }
  return true;
}

int dcc_save_frame(dcc_file_rec *record, int d, int f, BITMAP *frame_bmp) {
  dcc_frame_rec *frame = &record->frame[d][f];
  frame->bmp = dcc_new_frame_copy(record, d, frame_bmp->w, frame_bmp->h);
  if (!frame->bmp) {
    dcc_error_set("dcc_save_frame() : can't create final frame bitmap of %i * %i pixels\n", frame_bmp->w,
                  frame_bmp->h);
    return 1;
  }
  blit(frame_bmp, frame->bmp, 0, 0, 0, 0, frame_bmp->w, frame_bmp->h);

  PALETTE palette;
  if (!dcc_read_palette(palette)) return 1;
  if (frame_bmp->w == 0 || frame_bmp->h == 0) return 0;

  char name[16];
  dcc_frame_file_name(d, f, name);
  static dcc_memory_file image;  // kept from frame to frame, so that its room is reused
  image.bytes.clear();
  PACKFILE *pack = pack_fopen_vtable(&dcc_memory_vtable, &image);
  bool written = pack && save_pcx_pf(pack, frame_bmp, palette) == 0;
  if (pack) pack_fclose(pack);
  // A frame whose image is not written still counts as made: decoding goes on.
  if (!written || !dcc_write_whole_file(name, image.bytes)) dcc_note_unwritten(name);
  return 0;
}
