/*
 * Tells by name alone whether a file is the batch's own. Fixed names are compared whole, numbered
 * ones go to the dcc_parse functions, and a temporary name passes when what stands before its
 * suffix is a final name.
 */
#include "output_names.h"

bool is_final_output(const std::string &name) {
  static const char *const fixed[] = {DCC_PALETTE_FILE_NAME, DCC_REPORT_FILE_NAME, SHEET_IMAGE_NAME, SHEET_JSON_NAME,
                                      SHEET_ASEPRITE_JSON_NAME, SHEET_MULTIATLAS_JSON_NAME, GODOT3_FRAMES_NAME, GODOT4_FRAMES_NAME,
                                      SPRITE_NAME, INDEX_HTML_NAME, INDEX_JSON_NAME};
  for (const char *f : fixed)
    if (name == f) return true;
  int direction, frame, page;
  return dcc_parse_sheet_page_name(name, "png", &page) || dcc_parse_sheet_page_name(name, "json", &page) ||
         dcc_parse_frame_image_name(name, "pcx", &direction, &frame) ||
         dcc_parse_frame_image_name(name, "png", &direction, &frame) ||
         dcc_parse_direction_gif_name(name, &direction);
}

bool is_batch_output(const std::string &name) {
  if (is_final_output(name)) return true;
  // NAME.tmp (kovrast's images) and NAME.tmp-XXXXXX (every file written whole).
  const size_t at = name.rfind(".tmp");
  if (at == std::string::npos || at == 0) return false;
  const std::string rest = name.substr(at + 4);
  // sheet.png.tmp-a1B2c3 leaves "-a1B2c3", 7 characters, so sheet.png is then tested;
  // sheet.png.tmp2 leaves "2" and is refused.
  const bool temporary = rest.empty() || (rest.size() == 7 && rest[0] == '-');
  return temporary && is_final_output(name.substr(0, at));
}
