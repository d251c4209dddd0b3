// JSON as the batch writes it (sheet.json, index.json, the --json summary):
// documents built as nlohmann::ordered_json values, their members in the
// order given, and printed in the batch's one layout:
//
//   - ", " between members and elements, ": " after a key;
//   - a container named in `broken` puts each member on a line of its own,
//     indented two spaces past the line it opens on, and closes on a line of
//     that line's indent ("{\n  }" when empty); every other one stays on one
//     line;
//   - strings escaped so that the text is valid UTF-8 whatever bytes a path
//     holds (each byte that is not part of a UTF-8 sequence becomes \ufffd)
//     and safe inside an HTML <script> element ('<', '>', '&' as \u003c and
//     the like, so that no "</script>" appears), control characters and DEL
//     as \n, \r, \t or \u00XX;
//   - whole numbers as they are, other numbers in the shortest text that
//     reads back as the same double ("0.5", "-0", "2"), null when not finite.
//
// nlohmann's own dump() writes none of this layout ("a":1 or one member a
// line), and writes 2.0 for 2 and raw U+FFFD for a run of bad bytes; the
// files keep the bytes they have always had.
#ifndef KOVRAST_BATCH_JSON_TEXT_H
#define KOVRAST_BATCH_JSON_TEXT_H

#include <initializer_list>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

using json = nlohmann::ordered_json;

// The containers to break into lines, by the keys that lead to them from the
// top: "" the top itself, "frames", "meta/frameTags"; an array's elements
// as "[]" ("files/[]").
using json_breaks = std::vector<std::string>;

std::string json_text(const json &value, const json_breaks &broken = {});

// `text` as a JSON string, quotes included, escaped as above.
std::string json_string(const std::string &text);

#endif
