/*
 * Decodes an image file with its library and copies what the tests compare into a plain struct, so
 * the result doesn't depend on the library's memory. Both readers set ok only at the end; on
 * failure they return early with a message in error.
 */
#include "image_readers.h"

#include <gif_lib.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

namespace test {

png_read read_png(const std::string &path) {
  png_read r;
  std::unique_ptr<FILE, int (*)(FILE *)> in(fopen(path.c_str(), "rb"), fclose);
  if (!in) {
    r.error = "can't open " + path;
    return r;
  }
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports a fatal error by jumping back here with a nonzero value, so the calls below
  // have no checks of their own. The unique_ptr closes the file on this return too.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    r.ok = false;
    r.error = "libpng refused " + path;
    return r;
  }
  png_init_io(png, in.get());
  png_read_info(png, info);
  r.width = png_get_image_width(png, info);
  r.height = png_get_image_height(png, info);
  r.bit_depth = png_get_bit_depth(png, info);
  r.colour_type = png_get_color_type(png, info);
  png_colorp colours = nullptr;
  int count = 0;
  if (png_get_PLTE(png, info, &colours, &count))
    for (int i = 0; i < count; ++i) r.palette.insert(r.palette.end(), {colours[i].red, colours[i].green, colours[i].blue});
  png_bytep alpha = nullptr;
  int alphas = 0;
  // For a grey or RGB image tRNS holds one colour, and libpng then gives a null alpha pointer with
  // a nonzero result; hence the second test.
  if (png_get_tRNS(png, info, &alpha, &alphas, nullptr) && alpha) r.alpha.assign(alpha, alpha + alphas);
  // No transformation is set, so rows stay packed: 5 pixels of 4 bits take 3 bytes.
  const size_t row_bytes = png_get_rowbytes(png, info);
  r.pixels.resize(row_bytes * r.height);
  for (uint32_t y = 0; y < r.height; ++y) png_read_row(png, &r.pixels[y * row_bytes], nullptr);
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  r.ok = true;
  return r;
}

gif_read read_gif(const std::string &path) {
  gif_read r;
  int error = 0;
  GifFileType *gif = DGifOpenFileName(path.c_str(), &error);
  if (!gif) {
    r.error = "giflib can't open " + path + ": " + GifErrorString(error);
    return r;
  }
  if (DGifSlurp(gif) != GIF_OK) {
    // The message is made before the close, which frees gif.
    r.error = "giflib can't read " + path + ": " + GifErrorString(gif->Error);
    DGifCloseFile(gif, &error);
    return r;
  }
  r.width = gif->SWidth;
  r.height = gif->SHeight;
  r.background = gif->SBackGroundColor;
  if (gif->SColorMap)
    for (int i = 0; i < gif->SColorMap->ColorCount; ++i) {
      const GifColorType &c = gif->SColorMap->Colors[i];
      r.palette.insert(r.palette.end(), {c.Red, c.Green, c.Blue});
    }
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage &image = gif->SavedImages[i];
    // The loop extension travels with the first image.
    for (int e = 0; e + 1 < image.ExtensionBlockCount; ++e) {
      const ExtensionBlock &name = image.ExtensionBlocks[e], &data = image.ExtensionBlocks[e + 1];
      // The data block is a 1, then the loop count, low byte first: 1 0 0 loops forever, 1 5 0
      // does not.
      if (name.Function == APPLICATION_EXT_FUNC_CODE && name.ByteCount == 11 &&
          memcmp(name.Bytes, "NETSCAPE2.0", 11) == 0 && data.ByteCount == 3 && data.Bytes[0] == 1)
        r.loops_forever = data.Bytes[1] == 0 && data.Bytes[2] == 0;
    }
    gif_frame f;
    f.left = image.ImageDesc.Left, f.top = image.ImageDesc.Top;
    f.width = image.ImageDesc.Width, f.height = image.ImageDesc.Height;
    GraphicsControlBlock control;
    // A frame without a control block keeps its -1 values.
    if (DGifSavedExtensionToGCB(gif, i, &control) == GIF_OK) {
      f.delay_cs = control.DelayTime;
      f.transparent = control.TransparentColor;
      f.disposal = control.DisposalMode;
    }
    // giflib holds one byte per pixel whatever the colour depth; the copy must be made before
    // DGifCloseFile frees the raster.
    f.pixels.assign(image.RasterBits, image.RasterBits + static_cast<size_t>(f.width) * f.height);
    r.frames.push_back(f);
  }
  DGifCloseFile(gif, &error);
  r.ok = true;
  return r;
}

}  // namespace test
