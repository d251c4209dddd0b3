// The names of what kovrast writes and reads in its working directory, and of
// what the companion commands keep beside it: one PCX image per frame (an
// edited frame saved as PNG keeps the stem), the palette those images are
// drawn with, kovrast's standard output, one animated GIF per direction, and
// the pages of the sheet of every frame with the JSON that tells its cells.
#ifndef KOVRAST_FORMAT_DCC_OUTPUT_NAMES_H
#define KOVRAST_FORMAT_DCC_OUTPUT_NAMES_H

#include <cctype>
#include <cstddef>
#include <cstdio>
#include <string>

// The image of frame f of direction d, both counted from 0: "d00-f000.pcx"
// to "d31-f255.pcx". The stem is the name without its extension, so that an
// edited frame saved in another format keeps it ("d07-f012.png"). A macro,
// so that it joins other literals into formats that the compiler checks.
#define DCC_FRAME_IMAGE_STEM "d%02i-f%03i"
constexpr int DCC_FRAME_IMAGE_NAME_SIZE = 16;  // room for any image name of the record, NUL included

// The palette file: 256 entries of blue, green, red, 8 bits each.
constexpr const char DCC_PALETTE_FILE_NAME[] = "act1.dat";

// kovrast's standard output, kept beside the images.
constexpr const char DCC_REPORT_FILE_NAME[] = "report.txt";

// The animation of direction d: "d00.gif" to "d31.gif".
#define DCC_DIRECTION_GIF_FORMAT "d%02i.gif"

// The name of frame f of direction d with `extension` ("pcx", "png") in
// `name` of `size` bytes, cut to fit; returns what snprintf returns.
inline int dcc_frame_image_name(char *name, size_t size, int d, int f, const char *extension = "pcx") {
  return snprintf(name, size, DCC_FRAME_IMAGE_STEM ".%s", d, f, extension);
}

// The same name as a string: "d03-f012.png" for direction 3, frame 12, "png".
inline std::string dcc_frame_image_name(int d, int f, const std::string &extension) {
  char stem[32];
  snprintf(stem, sizeof stem, DCC_FRAME_IMAGE_STEM, d, f);
  return std::string(stem) + "." + extension;
}

// The stem alone: "d03-f012".
inline std::string dcc_frame_image_stem(int d, int f) {
  char stem[32];
  snprintf(stem, sizeof stem, DCC_FRAME_IMAGE_STEM, d, f);
  return stem;
}

// "d03.gif" for direction 3.
inline std::string dcc_direction_gif_name(int d) {
  char name[32];
  snprintf(name, sizeof name, DCC_DIRECTION_GIF_FORMAT, d);
  return name;
}

// The sheet's first page and its JSON; page n >= 1 is "sheet-n.png" with
// "sheet-n.json".
constexpr const char SHEET_IMAGE_NAME[] = "sheet.png";
constexpr const char SHEET_JSON_NAME[] = "sheet.json";

inline std::string dcc_sheet_page_name(int page, const std::string &extension) {
  return page == 0 ? "sheet." + extension : "sheet-" + std::to_string(page) + "." + extension;
}

namespace dcc_output_names_detail {
inline bool digits(const std::string &s, size_t at, size_t count, int *value) {
  if (at + count > s.size()) return false;
  int v = 0;
  for (size_t i = at; i < at + count; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    v = v * 10 + (s[i] - '0');
  }
  *value = v;
  return true;
}
}  // namespace dcc_output_names_detail

// Whether `name` is exactly a frame image name with that extension (two and
// three digits, whatever their values); its direction and frame then.
inline bool dcc_parse_frame_image_name(const std::string &name, const std::string &extension, int *d, int *f) {
  // d D D - f F F F . extension
  const size_t stem = 9;
  return name.size() == stem + extension.size() && name[0] == 'd' && name.compare(3, 2, "-f") == 0 &&
         name[8] == '.' && name.compare(stem, std::string::npos, extension) == 0 &&
         dcc_output_names_detail::digits(name, 1, 2, d) && dcc_output_names_detail::digits(name, 5, 3, f);
}

// Whether `name` is exactly a direction's GIF name; its direction then.
inline bool dcc_parse_direction_gif_name(const std::string &name, int *d) {
  return name.size() == 7 && name[0] == 'd' && name.compare(3, 4, ".gif") == 0 &&
         dcc_output_names_detail::digits(name, 1, 2, d);
}

// Whether `name` is exactly the name of a page n >= 1 of the sheet with that
// extension ("sheet-1.png", digits without a leading zero); n then.
inline bool dcc_parse_sheet_page_name(const std::string &name, const std::string &extension, int *page) {
  const size_t tail = 1 + extension.size();  // "sheet-" n "." extension
  if (name.size() <= 6 + tail || name.compare(0, 6, "sheet-") != 0) return false;
  const size_t digits = name.size() - 6 - tail;
  if (digits > 4 || name[6] == '0' || name[6 + digits] != '.' || name.compare(7 + digits, std::string::npos, extension) != 0)
    return false;
  return dcc_output_names_detail::digits(name, 6, digits, page);
}

#endif
