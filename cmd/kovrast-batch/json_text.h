// JSON text as the batch writes it (sheet.json, index.json, the summary):
// strings escaped so that the text is valid UTF-8 whatever bytes a path holds,
// and safe inside an HTML <script> element; numbers in their shortest form.
#ifndef KOVRAST_BATCH_JSON_TEXT_H
#define KOVRAST_BATCH_JSON_TEXT_H

#include <cstdint>
#include <string>

// `text` as a JSON string, quotes included. Bytes that are not UTF-8 become
// U+FFFD; '<', '>' and '&' are escaped, so that no "</script>" can appear.
std::string json_string(const std::string &text);

// The shortest decimal text that reads back as `value` (finite values only;
// others give null).
std::string json_number(double value);
inline std::string json_number(int64_t value) { return std::to_string(value); }
inline std::string json_number(int32_t value) { return std::to_string(value); }

#endif
