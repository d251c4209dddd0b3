#include "output_names.h"

#include <algorithm>
#include <cctype>

#include "frame_images.h"

namespace {

bool digits(const std::string &s, size_t at, size_t count) {
  if (at + count > s.size()) return false;
  return std::all_of(s.begin() + static_cast<long>(at), s.begin() + static_cast<long>(at + count),
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

}  // namespace

bool is_final_output(const std::string &name) {
  static const char *const fixed[] = {DCC_PALETTE_FILE_NAME, DCC_REPORT_FILE_NAME, SHEET_IMAGE_NAME,
                                      SHEET_JSON_NAME,       INDEX_HTML_NAME,      INDEX_JSON_NAME};
  for (const char *f : fixed)
    if (name == f) return true;
  int direction, frame;
  if (parse_frame_image_name(name, "pcx", &direction, &frame) ||
      parse_frame_image_name(name, "png", &direction, &frame))
    return true;
  // dDD.gif
  return name.size() == 7 && name[0] == 'd' && digits(name, 1, 2) && name.compare(3, 4, ".gif") == 0;
}

bool is_batch_output(const std::string &name) {
  if (is_final_output(name)) return true;
  // NAME.tmp (kovrast's images) and NAME.tmp-XXXXXX (every file written whole).
  const size_t at = name.rfind(".tmp");
  if (at == std::string::npos || at == 0) return false;
  const std::string rest = name.substr(at + 4);
  const bool temporary = rest.empty() || (rest.size() == 7 && rest[0] == '-');
  return temporary && is_final_output(name.substr(0, at));
}
