#include "index_page.h"

// The text of index_page.html, made into a string by the build.
extern const char *const INDEX_PAGE_TEXT;

std::string index_page(const std::string &index_json) {
  static const std::string marker = "/*KOVRAST_INDEX_JSON*/";
  const std::string page = INDEX_PAGE_TEXT;
  const size_t at = page.find(marker);
  return page.substr(0, at) + index_json + page.substr(at + marker.size());
}
