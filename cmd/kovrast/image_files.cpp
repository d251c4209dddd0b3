// Frame images.
//
// The palette file is read anew for each frame: its first 768 bytes give the
// colours (dcc_palette.h), whose components become the library's 6-bit ones
// (each shifted right by 2).
//
// The image is 8 bits per pixel, of the direction box's size, written by the
// library's PCX writer. The writer does not see a write that fails once its
// buffer is handed to the system (a full disk reports success), so it writes
// into memory, and the image reaches its file in one checked write.
#include "image_files.h"

#include <allegro.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "dcc_error.h"
#include "dcc_palette.h"

namespace {

// The bytes that the library's PCX writer hands to a PACKFILE, kept in
// memory: from the start of `room` up to `at`. The writer hands over most of
// an image a byte at a time, so a byte costs a store while there is room.
struct dcc_memory_file {
  std::vector<unsigned char> room;
  unsigned char *at = nullptr, *end = nullptr;

  void restart() { at = room.data(), end = room.data() + room.size(); }
  size_t used() const { return at ? static_cast<size_t>(at - room.data()) : 0; }
  void make_room(size_t n) {
    if (static_cast<size_t>(end - at) >= n) return;
    const size_t kept = used();
    room.resize(std::max(room.size() * 2, kept + n + 4096));
    at = room.data() + kept, end = room.data() + room.size();
  }
};

// Out of line, so that the store of a byte, below, stays a few instructions.
__attribute__((noinline)) int dcc_memory_putc_after_growing(int c, dcc_memory_file *file) {
  file->make_room(1);
  *file->at++ = static_cast<unsigned char>(c);
  return c;
}

int dcc_memory_putc(int c, void *userdata) {
  auto *file = static_cast<dcc_memory_file *>(userdata);
  if (file->at == file->end) return dcc_memory_putc_after_growing(c, file);
  *file->at++ = static_cast<unsigned char>(c);
  return c;
}
long dcc_memory_fwrite(const void *p, long n, void *userdata) {
  auto *file = static_cast<dcc_memory_file *>(userdata);
  file->make_room(static_cast<size_t>(n));
  memcpy(file->at, p, static_cast<size_t>(n));
  file->at += n;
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

// Writes the `size` bytes at `bytes` to the open file `fd` and closes it;
// false when any of it was not written.
bool dcc_write_and_close(int fd, const unsigned char *bytes, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = write(fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  const bool written = done == size;
  return close(fd) == 0 && written;
}

}  // namespace

bool dcc_write_whole_file(const char *name, const unsigned char *bytes, size_t size) {
  // Where the name is new (a fresh folder), the file is made under it
  // directly: no other file of that name can be harmed.
  int fd = open(name, O_WRONLY | O_CREAT | O_EXCL, 0666);
  if (fd >= 0) {
    if (dcc_write_and_close(fd, bytes, size)) return true;
    unlink(name);
    return false;
  }
  if (errno != EEXIST) return false;
  char temp[DCC_FRAME_IMAGE_NAME_SIZE + 8];
  snprintf(temp, sizeof temp, "%s.tmp", name);
  fd = open(temp, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) return false;
  const bool ok = dcc_write_and_close(fd, bytes, size) && rename(temp, name) == 0;
  if (!ok) unlink(temp);
  return ok;
}

void dcc_frame_file_name(int d, int f, char name[DCC_FRAME_IMAGE_NAME_SIZE]) {
  dcc_frame_image_name(name, DCC_FRAME_IMAGE_NAME_SIZE, d, f);
}

bool dcc_read_palette(RGB *palette) {
  // A plain descriptor: the file is opened for every frame, and read whole
  // with (normally) one read.
  const int fd = open(DCC_PALETTE_FILE_NAME, O_RDONLY);
  if (fd < 0) return false;
  uint8_t bytes[DCC_PALETTE_FILE_BYTES];
  size_t got = 0;
  while (got < sizeof bytes) {  // up to the 768th byte or the end of the file
    ssize_t n = read(fd, bytes + got, sizeof bytes - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  const palette8 colours = dcc_palette_from_file_bytes(bytes, got);
  for (int i = 0; i < DCC_PALETTE_SIZE; ++i) {
    const rgb8 c = colours[static_cast<size_t>(i)];
    palette[i].r = static_cast<unsigned char>(c.r >> 2);
    palette[i].g = static_cast<unsigned char>(c.g >> 2);
    palette[i].b = static_cast<unsigned char>(c.b >> 2);
    palette[i].filler = 0;
  }
  return true;
}

dcc_image_outcome dcc_write_frame_image(const dcc_file_rec *, int d, int f, BITMAP *frame_bmp) {
  PALETTE palette;
  if (!dcc_read_palette(palette)) return DCC_IMAGE_SKIPPED;
  if (frame_bmp->w == 0 || frame_bmp->h == 0) return DCC_IMAGE_SKIPPED;

  char name[DCC_FRAME_IMAGE_NAME_SIZE];
  dcc_frame_file_name(d, f, name);
  static dcc_memory_file image;  // kept from frame to frame, so that its room is reused
  image.restart();
  PACKFILE *pack = pack_fopen_vtable(&dcc_memory_vtable, &image);
  const bool made = pack && save_pcx_pf(pack, frame_bmp, palette) == 0;
  if (pack) pack_fclose(pack);
  return made && dcc_write_whole_file(name, image.room.data(), image.used()) ? DCC_IMAGE_WRITTEN : DCC_IMAGE_FAILED;
}

void dcc_note_unwritten(const dcc_file_rec *record) {
  const dcc_unwritten_tally &tally = record->unwritten;
  if (tally.count == 0) return;
  char name[DCC_FRAME_IMAGE_NAME_SIZE];
  dcc_frame_file_name(tally.first_direction, tally.first_frame, name);
  dcc_error_append("dcc_save_frame() : can't write %s\n", name);
  const int more = tally.count - 1;
  if (more > 0) dcc_error_append("dcc_save_frame() : can't write %i more image%s\n", more, more == 1 ? "" : "s");
}
