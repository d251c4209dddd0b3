/*
 * Writes indexed frames as an endlessly looping GIF through giflib, whose bytes go by a callback
 * into an atomic_file's stream. The arguments are checked before a file is made. Then the screen
 * with its one shared palette, the loop extension and the frames go out in that order, and the
 * encoder is closed before the file is committed. A failure on the way returns without the commit.
 */
#include "gif_file.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstdio>

#include "atomic_file.h"

namespace {

int write_to_stream(GifFileType *gif, const GifByteType *bytes, int count) {
  return static_cast<int>(fwrite(bytes, 1, static_cast<size_t>(count), static_cast<FILE *>(gif->UserData)));
}

// The encoder of one file; closing it writes the trailer and frees giflib's state.
class gif_writer {
 public:
  explicit gif_writer(FILE *stream) { gif_ = EGifOpen(stream, write_to_stream, &code_); }
  ~gif_writer() { close(); }
  gif_writer(const gif_writer &) = delete;
  gif_writer &operator=(const gif_writer &) = delete;

  GifFileType *get() const { return gif_; }
  // Clears gif_ whatever the result, so that the destructor does not close the encoder twice;
  // message() then reads the failure from code_.
  bool close() {
    if (!gif_) return true;
    bool ok = EGifCloseFile(gif_, &code_) == GIF_OK;
    gif_ = nullptr;
    return ok;
  }
  // giflib's text for the last failure.
  std::string message() const {
    const char *text = GifErrorString(gif_ ? gif_->Error : code_);
    return text ? text : "giflib error " + std::to_string(gif_ ? gif_->Error : code_);
  }

 private:
  GifFileType *gif_ = nullptr;
  int code_ = 0;
};

// The application extension that makes viewers loop the animation: "NETSCAPE2.0",
// then sub-block 1 with a loop count of 0, forever.
bool put_loop_forever(GifFileType *gif) {
  static const GifByteType name[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
  static const GifByteType loop[] = {1, 0, 0};
  return EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
         EGifPutExtensionBlock(gif, sizeof name, name) == GIF_OK &&
         EGifPutExtensionBlock(gif, sizeof loop, loop) == GIF_OK && EGifPutExtensionTrailer(gif) == GIF_OK;
}

bool put_frame(GifFileType *gif, const indexed_image &frame, int delay_cs, bool transparent_zero) {
  GraphicsControlBlock control;
  // The frame's area is cleared before the next one is drawn; otherwise the old picture would show
  // through the next frame's transparent pixels.
  control.DisposalMode = DISPOSE_BACKGROUND;
  control.UserInputFlag = false;
  control.DelayTime = delay_cs;
  control.TransparentColor = transparent_zero ? 0 : NO_TRANSPARENT_COLOR;
  GifByteType extension[4];
  size_t length = EGifGCBToExtension(&control, extension);
  if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) != GIF_OK) return false;
  // Without a colour map of its own the frame uses the shared one. It sits at the top left corner,
  // whatever its size.
  if (EGifPutImageDesc(gif, 0, 0, frame.width, frame.height, false, nullptr) != GIF_OK) return false;
  // giflib takes rows as non-const but only reads them.
  auto *pixels = const_cast<GifPixelType *>(frame.pixels.data());
  // The row offset is computed as size_t: row 40000 of a frame 60000 wide starts at 2,400,000,000,
  // more than an int32_t holds.
  for (int32_t y = 0; y < frame.height; ++y)
    if (EGifPutLine(gif, pixels + static_cast<size_t>(y) * frame.width, frame.width) != GIF_OK) return false;
  return true;
}

}  // namespace

bool write_gif_animation(const std::string &path, const std::vector<indexed_image> &frames, const palette8 &palette,
                         int delay_cs, bool transparent_zero, pack_error *error) {
  // Each side is the largest on its own: frames of 10 x 40 and 30 x 20 give a screen of 30 x 40.
  int32_t width = 0, height = 0;
  for (const indexed_image &f : frames) {
    width = std::max(width, f.width);
    height = std::max(height, f.height);
  }
  if (frames.empty() || width <= 0 || height <= 0) {
    *error = make_pack_error(pack_fault::output,
                             "can't write " + path + ": an animation without pixels has nothing to show");
    return false;
  }
  if (width > GIF_MAX_SIDE || height > GIF_MAX_SIDE) {
    *error = make_pack_error(pack_fault::output, "can't write " + path + ": frames of " + std::to_string(width) +
                                                     " x " + std::to_string(height) + " pixels exceed the " +
                                                     std::to_string(GIF_MAX_SIDE) + " pixels a GIF side holds");
    return false;
  }
  if (delay_cs < 0 || delay_cs > GIF_MAX_DELAY_CS) {
    *error = make_pack_error(pack_fault::output, "can't write " + path + ": a frame delay of " +
                                                     std::to_string(delay_cs) + " hundredths of a second");
    return false;
  }

  atomic_file file(path);
  if (!file.open(error)) return false;
  // Declared after file, so destroyed before it: an early return closes the encoder, which still
  // writes to the stream, while that stream is open.
  gif_writer gif(file.stream());
  if (!gif.get()) {
    *error = make_pack_error(pack_fault::output, "can't write " + path + ": " + gif.message());
    return false;
  }

  GifColorType colours[256];
  for (int i = 0; i < 256; ++i) colours[i] = {palette[i].r, palette[i].g, palette[i].b};
  ColorMapObject *map = GifMakeMapObject(256, colours);
  if (!map) {
    *error = make_pack_error(pack_fault::output, "can't write " + path + ": out of memory");
    return false;
  }
  // Extensions need GIF89a, and the version goes out with the screen descriptor, so it is set
  // first.
  EGifSetGifVersion(gif.get(), true);
  bool ok = EGifPutScreenDesc(gif.get(), width, height, 8, 0, map) == GIF_OK;
  // giflib keeps its own copy of the map, so this one is freed whether or not the call succeeded.
  GifFreeMapObject(map);
  ok = ok && put_loop_forever(gif.get());
  for (const indexed_image &f : frames) {
    if (!ok) break;
    // A frame without pixels is skipped, not refused, and its delay goes with it.
    ok = f.width <= 0 || f.height <= 0 || put_frame(gif.get(), f, delay_cs, transparent_zero);
  }
  if (!ok) {
    *error = make_pack_error(pack_fault::output, "can't write " + path + ": " + gif.message());
    return false;
  }
  // Closed here and not left to the destructor, so that the trailer is in the stream before
  // commit() closes it and a failure is reported.
  if (!gif.close()) {
    *error = make_pack_error(pack_fault::output, "can't write " + path + ": " + gif.message());
    return false;
  }
  return file.commit(error);
}
