/*
 * Rebuilds a report's frame images from a sheet: a JSON file with named cells, a PNG beside it,
 * and further such pairs that the first JSON names. read_sheet_frames reads the pages through
 * read_page, which adds to totals in the shared sheet_frames. It then matches cell names against
 * the report's directions and frames, checks each cell's rectangles and cuts it out into an image
 * of its direction's box. Last, it marks cells and their extrusion as covered and counts the drawn
 * pixels left over, which are reported to the caller and do not make the reading fail. Refusals go
 * through pack_error, and the first one ends the reading.
 */
#include "sheet_frames.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <set>

#include <nlohmann/json.hpp>

#include "dcc_output_names.h"
#include "input_file.h"
#include "png_read.h"
#include "unpacked_folder.h"

namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

// A cell's layer of extrusion goes at most this far out (kovrast-batch's
// --extrude takes 0 to 64).
constexpr int32_t max_extrusion = 64;

// Covers x to x + w - 1 and y to y + h - 1. The 64-bit members let sums such as x + w be formed
// before they are checked against a sheet's size.
struct rect {
  int64_t x = 0, y = 0, w = 0, h = 0;
};

// Returns false so that a caller can refuse with "return fail(...)". The error is reset first, so
// nothing of an earlier one stays in it.
bool fail(pack_error *error, std::string text) {
  *error = pack_error();
  error->fault = pack_fault::loader;
  error->text = std::move(text);
  return false;
}

// The integer member `key` of `object`, from `low` to `high`.
bool member(const json &object, const char *key, int64_t low, int64_t high, int64_t *value) {
  const auto it = object.find(key);
  // A number written as 3.0 is refused too, since the JSON library keeps it as a floating-point
  // value.
  if (it == object.end() || !it->is_number_integer()) return false;
  // An unsigned value too big for int64_t comes out negative here, and the callers' low of 0 or 1
  // then refuses it.
  const int64_t v = it->get<int64_t>();
  if (v < low || v > high) return false;
  *value = v;
  return true;
}

// {x, y, w, h} (with_place) or {w, h}, every number from 0 (sizes from 1) to
// `high`.
bool read_rect(const json &frame, const char *key, bool with_place, int64_t high, rect *r) {
  const auto it = frame.find(key);
  if (it == frame.end() || !it->is_object()) return false;
  // Without with_place, x and y keep what the caller had in them. On a failure r may be partly
  // filled, so callers drop it.
  return (!with_place || (member(*it, "x", 0, high, &r->x) && member(*it, "y", 0, high, &r->y))) &&
         member(*it, "w", 1, high, &r->w) && member(*it, "h", 1, high, &r->h);
}

// The sheet's pixels, with which of them lie in a cell or in the extrusion
// around one.
class sheet_pixels {
 public:
  explicit sheet_pixels(indexed_image image)
      : image_(std::move(image)), covered_(static_cast<size_t>(image_.width) * image_.height, 0) {}

  // No bounds are checked here: the cell must already be known to lie inside the sheet, which
  // read_sheet_frames checks before placing it.
  void cover(const rect &c) {
    for (int64_t y = c.y; y < c.y + c.h; ++y)
      std::fill_n(covered_.begin() + static_cast<std::ptrdiff_t>(y * image_.width + c.x), c.w, 1);
  }

  // Covers the layers around cell c that are copies of its nearest edge
  // pixel, out to the first layer that is not, once every cell is covered.
  void cover_extrusion(const rect &c) {
    // Layers are taken from the cell outwards. One that lies wholly off the sheet or on covered
    // pixels has nothing to compare and counts as copies, so the search goes on past it.
    for (int64_t k = 1; k <= max_extrusion; ++k) {
      bool copies = true;
      each_of_layer(c, k, [&](int64_t x, int64_t y) {
        // Clamping finds the nearest pixel of the cell. For a cell with x 10 and w 4, a pixel at x
        // 8 is compared with column 10 and one at x 15 with column 13; beyond a corner both
        // coordinates clamp to the corner pixel.
        const int64_t cx = std::clamp(x, c.x, c.x + c.w - 1), cy = std::clamp(y, c.y, c.y + c.h - 1);
        // Covered pixels are not compared, so a neighbouring cell inside the layer does not end
        // this cell's extrusion.
        if (!covered_at(x, y) && image_.at(static_cast<int32_t>(x), static_cast<int32_t>(y)) !=
                                     image_.at(static_cast<int32_t>(cx), static_cast<int32_t>(cy)))
          copies = false;
      });
      if (!copies) return;
      // Marking waits until the whole layer has passed. A layer with one differing pixel is left
      // uncovered, and its drawn pixels can then be counted as outside.
      each_of_layer(c, k, [&](int64_t x, int64_t y) {
        uint8_t &at = covered_[static_cast<size_t>(y * image_.width + x)];
        if (at == 0) at = 2;
      });
    }
  }

  // The frame of cell c, put at `at` in an image of w x h.
  std::vector<uint8_t> cut(const rect &c, const rect &at, int64_t w, int64_t h) const {
    // Starts as index 0 throughout, so what the cell leaves out of the w x h image stays undrawn.
    std::vector<uint8_t> frame(static_cast<size_t>(w * h), 0);
    for (int64_t y = 0; y < c.h; ++y) {
      const uint8_t *from = &image_.pixels[static_cast<size_t>((c.y + y) * image_.width + c.x)];
      // Rows go to their place in the larger image: with at.x 3, at.y 2 and w 10, the first row
      // starts at index 23. The caller must have checked that at has the cell's size and fits in w
      // x h.
      std::copy(from, from + c.w, frame.begin() + static_cast<std::ptrdiff_t>((at.y + y) * w + at.x));
    }
    return frame;
  }

  // Drawn pixels that no cell covers.
  void count_outside(sheet_frames *frames) const {
    for (int32_t y = 0; y < image_.height; ++y)
      for (int32_t x = 0; x < image_.width; ++x)
        if (image_.at(x, y) != 0 && !covered_at(x, y)) {
          // The count runs on over the pages, so the position is kept just for the first such
          // pixel of the whole sheet, in row order.
          if (frames->outside_pixels++ == 0) frames->first_outside_x = x, frames->first_outside_y = y;
        }
  }

 private:
  bool covered_at(int64_t x, int64_t y) const { return covered_[static_cast<size_t>(y * image_.width + x)] != 0; }

  // Every pixel of the sheet at distance k (in the larger of x and y) from cell c.
  template <class F>
  void each_of_layer(const rect &c, int64_t k, F f) const {
    // For a cell with x 10 and w 4, layer 2 has its sides at x 8 and x 15.
    const int64_t x0 = c.x - k, x1 = c.x + c.w - 1 + k, y0 = c.y - k, y1 = c.y + c.h - 1 + k;
    for (int64_t y = std::max<int64_t>(y0, 0); y <= std::min<int64_t>(y1, image_.height - 1); ++y) {
      // The top and bottom rows are walked in full, corners included; the rows between give just
      // their two side pixels. So f sees each pixel of the ring once, and parts off the sheet are
      // skipped.
      if (y == y0 || y == y1) {
        for (int64_t x = std::max<int64_t>(x0, 0); x <= std::min<int64_t>(x1, image_.width - 1); ++x) f(x, y);
        continue;
      }
      if (x0 >= 0) f(x0, y);
      if (x1 < image_.width) f(x1, y);
    }
  }

  // Must stay declared before covered_, whose initializer reads this image's width and height.
  indexed_image image_;
  std::vector<uint8_t> covered_;  // 1 in a cell, 2 in the extrusion of one
};

bool read_json(const std::string &path, json *sheet, pack_error *error) {
  std::string text, reason;
  const input_status status = read_input_file(path, SHEET_JSON_MAX_BYTES, &text, &reason);
  if (status != input_status::ok) {
    *error = input_refusal(
        status, {path + ": can't be opened: ", path + ": not a sheet's JSON: ", path + ": can't be read: "}, reason);
    return false;
  }
  *sheet = json::parse(text, nullptr, false);
  // Parsing was asked not to throw, so bad JSON shows as a discarded value and has to be tested
  // before any other use.
  if (sheet->is_discarded()) return fail(error, path + ": not JSON");
  // read_sheet_frames later indexes "frames" without looking again and relies on this check.
  if (!sheet->is_object() || !sheet->contains("frames") || !(*sheet)["frames"].is_object())
    return fail(error, path + ": no \"frames\" object");
  return true;
}

// One page of the sheet: its JSON, its image's pixels and the cells placed on it.
struct sheet_page_read {
  std::string json_name, image_name;
  json sheet;
  // Taken from the JSON's meta size; read_page has the PNG read against them.
  int64_t width = 0, height = 0;
  std::unique_ptr<sheet_pixels> pixels;
  // Cells are gathered here while frames are cut, since covering can start only when the page's
  // cells are all known.
  std::vector<rect> placed;
};

// Reads page->json_name and the image beside it (its name's stem with .png),
// counting its pixels into the sheet's total.
bool read_page(const std::string &folder, const palette8 &palette, sheet_page_read *page, sheet_frames *frames,
               pack_error *error) {
  const std::string json_path = folder + "/" + page->json_name;
  // Cutting four characters takes off "json" and leaves the dot: a.json becomes a.png.
  page->image_name = page->json_name.substr(0, page->json_name.size() - 4) + "png";
  const std::string png_path = folder + "/" + page->image_name;
  if (!read_json(json_path, &page->sheet, error)) return false;
  int64_t &width = page->width, &height = page->height;
  const auto meta = page->sheet.find("meta");
  if (meta == page->sheet.end() || !meta->is_object() || !meta->contains("size") || !(*meta)["size"].is_object() ||
      !member((*meta)["size"], "w", 1, PNG_READ_MAX_PIXELS, &width) ||
      !member((*meta)["size"], "h", 1, PNG_READ_MAX_PIXELS, &height))
    return fail(error, json_path + ": no \"meta\" \"size\" {w, h} of a sheet");
  if (width * height > PNG_READ_MAX_PIXELS)
    return fail(error, json_path + ": a sheet of " + std::to_string(width) + " x " + std::to_string(height) +
                           " pixels, more than " + std::to_string(PNG_READ_MAX_PIXELS));
  // Added up before the image is opened, so a sheet over the total is refused without reading this
  // page's PNG.
  frames->page_pixels += width * height;
  if (frames->page_pixels > SHEET_READ_MAX_PIXELS)
    return fail(error, json_path + ": the sheet's pages hold more than " + std::to_string(SHEET_READ_MAX_PIXELS) +
                           " pixels");
  std::vector<uint8_t> png;
  std::string reason;
  const input_status status = read_input_file(png_path, PNG_READ_MAX_FILE_BYTES, &png, &reason);
  if (status != input_status::ok) {
    *error = input_refusal(
        status, {png_path + ": can't be opened: ", png_path + ": not a sheet: ", png_path + ": can't be read: "},
        reason);
    return false;
  }
  // Its size, told in the sheet's terms before the frame image's reading
  // tells it in a frame's: IHDR's width and height, big-endian, at byte 16.
  if (png.size() >= 24) {
    const auto be32 = [&png](size_t at) {
      // Each byte is widened before its shift, so a high first byte cannot turn the value
      // negative. The bytes 0, 0, 1, 44 give 300.
      return int64_t{png[at]} << 24 | int64_t{png[at + 1]} << 16 | int64_t{png[at + 2]} << 8 | int64_t{png[at + 3]};
    };
    const int64_t w = be32(16), h = be32(20);
    if (std::equal(png.begin() + 12, png.begin() + 16, "IHDR") && (w != width || h != height))
      return fail(error, png_path + ": the sheet is " + std::to_string(w) + " x " + std::to_string(h) +
                             " pixels, " + page->json_name + "'s meta size " + std::to_string(width) + " x " +
                             std::to_string(height));
  }
  frame_picture picture;
  if (!read_frame_picture(png.data(), png.size(), png_path, image_kind::png, static_cast<int32_t>(width),
                          static_cast<int32_t>(height), palette, &picture, error))
    return false;
  frames->nearest_pixels += picture.nearest_pixels;
  frames->background_pixels += picture.background_pixels;
  page->pixels = std::make_unique<sheet_pixels>(std::move(picture.image));
  return true;
}

}  // namespace

bool folder_has_sheet(const std::string &folder) {
  struct stat st;
  // Tells just that the name can be looked up; the file is not opened, and a failed stat for
  // whatever reason counts as no sheet.
  return stat((folder + "/" + SHEET_JSON_NAME).c_str(), &st) == 0;
}

// On success images[d][f] is frame f of direction d, and page_images[d][f] names the PNG it came
// from. On failure *frames may hold partial counts and images, so it must not be used.
bool read_sheet_frames(const std::string &folder, const pack_file_input &facts, const palette8 &palette,
                       sheet_frames *frames, pack_error *error) {
  *frames = sheet_frames();
  std::vector<sheet_page_read> pages(1);
  pages[0].json_name = SHEET_JSON_NAME;
  if (!read_page(folder, palette, &pages[0], frames, error)) return false;
  // The further pages that the first one names, each once.
  const std::string first_path = folder + "/" + SHEET_JSON_NAME;
  const auto meta = pages[0].sheet.find("meta");
  // read_page has already refused a first page without a "meta" object, so meta can be followed
  // here without a test.
  const auto related = meta->find("related_multi_packs");
  if (related != meta->end()) {
    if (!related->is_array()) return fail(error, first_path + ": \"related_multi_packs\" is not a list of names");
    std::set<std::string> named;
    for (const json &item : *related) {
      int page = 0;
      const std::string name = item.is_string() ? item.get<std::string>() : item.dump();
      if (!item.is_string() || !dcc_parse_sheet_page_name(name, "json", &page))
        return fail(error, first_path + ": \"related_multi_packs\": " + name + " is not a further page's name (" +
                               dcc_sheet_page_name(1, "json") + ", " + dcc_sheet_page_name(2, "json") + " ...)");
      // A name given twice would have its page read and its pixels counted twice.
      if (!named.insert(name).second) return fail(error, first_path + ": \"related_multi_packs\": " + name + " twice");
      // Growing the vector moves pages[0] while the loop still walks its list. The list stays
      // valid because a page can only be moved, not copied, and a moved JSON object takes its heap
      // storage along.
      pages.emplace_back();
      pages.back().json_name = name;
      if (!read_page(folder, palette, &pages.back(), frames, error)) return false;
    }
  }

  // Every cell of every page is a frame of the report, on one page only.
  std::set<std::string> names;
  // Directions without images add no names, so a cell for one of their frames is refused below.
  for (size_t d = 0; d < facts.directions.size(); ++d)
    if (pack_has_images(pack_direction_box(facts.directions[d])))
      for (size_t f = 0; f < facts.directions[d].frames.size(); ++f)
        names.insert(dcc_frame_image_stem(static_cast<int>(d), static_cast<int>(f)));
  std::map<std::string, size_t> page_of;
  for (size_t p = 0; p < pages.size(); ++p) {
    const json &cells = pages[p].sheet["frames"];
    const std::string json_path = folder + "/" + pages[p].json_name;
    for (auto it = cells.begin(); it != cells.end(); ++it) {
      if (names.count(it.key()) == 0)
        return fail(error, json_path + ": " + it.key() + ": a cell of no frame of the report with images");
      // emplace leaves an existing entry alone, so was gives the page that had the name first. A
      // parsed JSON object holds a name once, so the two cells are on different pages.
      const auto [was, fresh] = page_of.emplace(it.key(), p);
      if (!fresh)
        return fail(error, json_path + ": " + it.key() + ": a second cell of the frame, the first in " +
                               pages[was->second].json_name);
    }
  }

  // One entry a direction, even for those without images, whose lists stay empty; this keeps the
  // index equal to the report's direction.
  frames->images.resize(facts.directions.size());
  frames->page_images.resize(facts.directions.size());
  for (size_t d = 0; d < facts.directions.size(); ++d) {
    const dcc_box_rec box = pack_direction_box(facts.directions[d]);
    if (!pack_has_images(box)) continue;
    for (size_t f = 0; f < facts.directions[d].frames.size(); ++f) {
      const std::string name = dcc_frame_image_stem(static_cast<int>(d), static_cast<int>(f));
      const auto on = page_of.find(name);
      if (on == page_of.end())
        return fail(error, first_path + ": " + name + ": missing: no cell of the frame");
      sheet_page_read &page = pages[on->second];
      const std::string where = folder + "/" + page.json_name + ": " + name + ": ";
      const json &frame = page.sheet["frames"][name];
      rect cell, at, size;
      if (!frame.is_object() || !read_rect(frame, "frame", true, PNG_READ_MAX_PIXELS, &cell))
        return fail(error, where + "no \"frame\" {x, y, w, h}");
      if (!read_rect(frame, "spriteSourceSize", true, PNG_READ_MAX_PIXELS, &at))
        return fail(error, where + "no \"spriteSourceSize\" {x, y, w, h}");
      if (!read_rect(frame, "sourceSize", false, PNG_READ_MAX_PIXELS, &size))
        return fail(error, where + "no \"sourceSize\" {w, h}");
      // The cut image takes its size from here, so this makes each frame exactly as large as its
      // direction's box.
      if (size.w != box.width || size.h != box.height)
        return fail(error, where + "sourceSize " + std::to_string(size.w) + " x " + std::to_string(size.h) +
                               " is not the direction box of the report, " + std::to_string(box.width) + " x " +
                               std::to_string(box.height));
      if (cell.w != at.w || cell.h != at.h)
        return fail(error, where + "the cell's size changed: frame " + std::to_string(cell.w) + " x " +
                               std::to_string(cell.h) + ", spriteSourceSize " + std::to_string(at.w) + " x " +
                               std::to_string(at.h));
      // This check, the equal sizes above and the sheet bounds below keep cut and cover inside
      // their buffers. In a box 40 wide, a cell 10 wide may start at x 30 but not at 31.
      if (at.x + at.w > size.w || at.y + at.h > size.h)
        return fail(error, where + "spriteSourceSize lies outside the direction box of " + std::to_string(size.w) +
                               " x " + std::to_string(size.h));
      if (cell.x + cell.w > page.width || cell.y + cell.h > page.height)
        return fail(error, where + "the cell lies outside the sheet of " + std::to_string(page.width) + " x " +
                               std::to_string(page.height));
      frames->images[d].push_back(page.pixels->cut(cell, at, size.w, size.h));
      frames->page_images[d].push_back(page.image_name);
      page.placed.push_back(cell);
    }
  }
  for (sheet_page_read &page : pages) {
    // The page's cells are covered before any extrusion is looked for. Otherwise a neighbour's
    // pixels would be compared with this cell's edge and could end its extrusion early.
    for (const rect &c : page.placed) page.pixels->cover(c);
    for (const rect &c : page.placed) page.pixels->cover_extrusion(c);
    const int64_t before = frames->outside_pixels;
    page.pixels->count_outside(frames);
    // The name is set on the page where the count leaves 0, the same page that gave
    // first_outside_x and first_outside_y.
    if (before == 0 && frames->outside_pixels > 0) frames->first_outside_image = page.image_name;
  }
  return true;
}

// Goes by file names and times alone, without reading a JSON. When it returns false, *modified and
// *path are left as they were.
bool latest_sheet_image(const std::string &folder, int64_t *modified, std::string *path) {
  bool found = false;
  std::error_code ec;
  // The error_code forms keep a missing or unreadable folder from throwing. An error midway ends
  // the loop, and what was found up to then still counts.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    int page = 0;
    if (name != SHEET_IMAGE_NAME && !dcc_parse_sheet_page_name(name, "png", &page)) continue;
    int64_t at = 0;
    // An image whose time can't be read is passed over rather than ending the search.
    if (!file_modified_at(folder + "/" + name, &at)) continue;
    // Testing found first means the caller's initial *modified is not read. Of images with equal
    // times, the one met first is kept.
    if (!found || at > *modified) *modified = at, *path = folder + "/" + name;
    found = true;
  }
  return found;
}
