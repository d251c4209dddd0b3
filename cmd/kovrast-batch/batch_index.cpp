#include "batch_index.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <system_error>

#include "atomic_file.h"
#include "dcc_output_names.h"
#include "folder_walk.h"
#include "index_page.h"
#include "input_file.h"
#include "json_text.h"
#include "output_names.h"
#include "report_parser.h"

namespace fs = std::filesystem;

namespace {

constexpr int EARLIER_DURATION_MS = 100;  // a sheet.json that tells none: kovrast-batch's default delay

std::string line_of(const std::string &text, size_t at) {
  const size_t end = text.find('\n', at);
  return text.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

struct entry {
  std::string folder;
  const batch_file *file = nullptr;     // of this run; null for a folder of an earlier run
  const file_result *result = nullptr;
  std::vector<std::string> gifs;        // the animations dDD.gif its folder holds, in order
};

constexpr int64_t SHEET_JSON_MAX_BYTES = int64_t{1} << 24;  // a sheet.json read for its cells and frame time
constexpr int64_t INDEX_HEAD_BYTES = 256;  // what is read of an earlier index.json to know it for ours

// A SAX reader that takes one value of a JSON text and stops there: the
// first one under `key` at `depth` (1: a member of the top object).
struct first_value : nlohmann::json_sax<json> {
  first_value(const char *key, int depth) : key_(key), want_depth_(depth) {}
  json value;
  bool found = false;

  bool null() override { return scalar(nullptr); }
  bool boolean(bool v) override { return scalar(v); }
  bool number_integer(number_integer_t v) override { return scalar(v); }
  bool number_unsigned(number_unsigned_t v) override { return scalar(v); }
  bool number_float(number_float_t v, const string_t &) override { return scalar(v); }
  bool string(string_t &v) override { return scalar(v); }
  bool binary(binary_t &) override { return scalar(nullptr); }
  bool start_object(std::size_t) override { return enter(); }
  bool end_object() override { return leave(); }
  bool start_array(std::size_t) override { return enter(); }
  bool end_array() override { return leave(); }
  bool key(string_t &name) override {
    at_key_ = depth_ == want_depth_ && name == key_;
    return true;
  }
  bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) override { return false; }

 private:
  bool scalar(json v) {
    if (!at_key_) return true;
    value = std::move(v);
    found = true;
    return false;  // what was wanted is read: the rest is not
  }
  bool enter() {
    at_key_ = false;
    ++depth_;
    return true;
  }
  bool leave() {
    at_key_ = false;
    --depth_;
    return true;
  }
  const char *key_;
  int want_depth_, depth_ = 0;
  bool at_key_ = false;
};

// The frame time that an earlier run's sheet.json gives its first frame
// (frames -> its first frame -> duration), read up to there.
int sheet_duration(const std::string &sheet_json_path) {
  std::string text, reason;
  if (read_input_file(sheet_json_path, SHEET_JSON_MAX_BYTES, &text, &reason) != input_status::ok)
    return EARLIER_DURATION_MS;
  first_value duration("duration", 3);
  json::sax_parse(text.begin(), text.end(), &duration, nlohmann::detail::input_format_t::json, false);
  if (!duration.found || !duration.value.is_number_integer()) return EARLIER_DURATION_MS;
  const int64_t ms = duration.value.get<int64_t>();
  return ms > 0 && ms <= INT32_MAX ? static_cast<int>(ms) : EARLIER_DURATION_MS;
}

json box_object(const dcc_box_rec &b) { return {{"x", b.xmin}, {"y", b.ymin}, {"w", b.width}, {"h", b.height}}; }

// A whole number of `value`'s member `key`, or -1.
int64_t whole(const json &value, const char *key) {
  const auto it = value.find(key);
  return it != value.end() && it->is_number_integer() ? it->get<int64_t>() : -1;
}

// The pages of an earlier run's sheet: sheet.json, then the further pages
// its meta's related_multi_packs names (only names of further pages,
// "sheet-N.json"), each read whole; empty when one cannot be read.
struct sheet_page_json {
  std::string image;  // its image's name ("sheet-1.png")
  int64_t w = 0, h = 0;
  json frames;
};

std::vector<sheet_page_json> read_sheet_pages(const std::string &folder_path) {
  std::vector<sheet_page_json> pages;
  std::vector<std::string> names = {SHEET_JSON_NAME};
  for (size_t p = 0; p < names.size(); ++p) {
    std::string text, reason;
    if (read_input_file(folder_path + "/" + names[p], SHEET_JSON_MAX_BYTES, &text, &reason) != input_status::ok)
      return {};
    json sheet = json::parse(text, nullptr, false);
    if (!sheet.is_object() || !sheet.contains("frames") || !sheet["frames"].is_object() || !sheet.contains("meta") ||
        !sheet["meta"].is_object() || !sheet["meta"].contains("size"))
      return {};
    const json &meta = sheet["meta"];
    sheet_page_json page;
    page.image = names[p].substr(0, names[p].size() - 4) + "png";
    page.w = whole(meta["size"], "w"), page.h = whole(meta["size"], "h");
    if (page.w <= 0 || page.h <= 0) return {};
    page.frames = std::move(sheet["frames"]);
    pages.push_back(std::move(page));
    if (p > 0 || !meta.contains("related_multi_packs")) continue;
    const json &related = meta["related_multi_packs"];
    if (!related.is_array()) return {};
    for (const json &name : related) {
      int n = 0;
      if (!name.is_string() || !dcc_parse_sheet_page_name(name.get<std::string>(), "json", &n) ||
          std::find(names.begin(), names.end(), name.get<std::string>()) != names.end())
        return {};
      names.push_back(name.get<std::string>());
    }
  }
  return pages;
}

// The sheet of a folder whose whole report is `report`: the cells of every
// frame of a direction with pixels, on the pages its sheet.json and the pages that
// names tell them; null when those cannot be read or do not hold each of them.
json sheet_object(const std::string &folder, const std::string &folder_path, const dcc_report &report,
                  int duration_ms) {
  const std::vector<sheet_page_json> pages = read_sheet_pages(folder_path);
  if (pages.empty()) return nullptr;
  const int32_t frames_per_dir = report.facts.facts.frames_per_dir;
  json directions = json::array();
  for (size_t d = 0; d < report.direction_boxes.size(); ++d) {
    const dcc_box_rec &b = report.direction_boxes[d];
    if (b.width <= 0 || b.height <= 0 || frames_per_dir <= 0) continue;
    json cells = json::array();
    for (int32_t f = 0; f < frames_per_dir; ++f) {
      const std::string name = dcc_frame_image_stem(static_cast<int>(d), f);
      size_t page = 0;
      while (page < pages.size() && !pages[page].frames.contains(name)) ++page;
      if (page == pages.size()) return nullptr;
      const json &cell = pages[page].frames[name];
      if (!cell.is_object() || !cell.contains("frame") || !cell.contains("spriteSourceSize")) return nullptr;
      const json &at = cell["frame"], &in = cell["spriteSourceSize"];
      const int64_t x = whole(at, "x"), y = whole(at, "y"), w = whole(at, "w"), h = whole(at, "h");
      const int64_t left = whole(in, "x"), top = whole(in, "y");
      if (x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > pages[page].w || y + h > pages[page].h || left < 0 ||
          top < 0 || left + w > int64_t{b.width} || top + h > int64_t{b.height})
        return nullptr;
      cells.push_back({x, y, w, h, left, top, page});
    }
    directions.push_back({{"direction", d},
                          {"w", b.width},
                          {"h", b.height},
                          {"frames", frames_per_dir},
                          {"anchor",
                           {{"x", -static_cast<double>(b.xmin) / static_cast<double>(b.width)},
                            {"y", -static_cast<double>(b.ymin) / static_cast<double>(b.height)}}},
                          {"cells", std::move(cells)}});
  }
  if (directions.empty()) return nullptr;
  json listed = json::array();
  for (const sheet_page_json &page : pages)
    listed.push_back({{"image", folder + "/" + page.image}, {"w", page.w}, {"h", page.h}});
  return {{"image", folder + "/" + SHEET_IMAGE_NAME},
          {"w", pages[0].w},
          {"h", pages[0].h},
          {"pages", std::move(listed)},
          {"duration", int64_t{duration_ms}},
          {"directions", std::move(directions)}};
}

// Whether a failed run's error text says that the file header was not read
// whole: the decoder stopped inside it, and nothing was appended.
bool header_unread(const std::string &error_text) {
  if (error_text.find('\n') != std::string::npos) return false;
  for (const char *reader : {"dcc_read_bytes() ", "dcc_read_file_header() "})
    if (error_text.compare(0, strlen(reader), reader) == 0) return true;
  return false;
}

json entry_object(const std::string &out_dir, const entry &e, int duration_ms) {
  const fs::path folder = fs::path(out_dir) / e.folder;
  const std::string report = (folder / DCC_REPORT_FILE_NAME).string();
  std::error_code ec;
  const bool report_there = fs::is_regular_file(report, ec);
  report_outcome read;
  pack_error unread;
  if (report_there) read_report_outcome(report, e.file ? e.file->source : "", &read, &unread);
  const bool whole_report = read.whole;
  const dcc_file_facts &facts = read.report.facts.facts;
  // What the report says went wrong: taken for a file that failed in this run
  // and for the folders of earlier runs, not for this run's converted files.
  const bool converted_now = e.result && e.result->state == file_state::converted;
  const std::string report_error = converted_now ? "" : read.error_text;

  std::string status = "converted", message, error_text;
  if (e.result) {
    if (e.result->state != file_state::converted) {
      status = "failed";
      message = e.result->state == file_state::failed ? e.result->why : "not converted: the batch stopped first";
      // The report's own words where it is this failure's; else the one line there is.
      error_text = line_of(report_error, 0) == message ? report_error : message;
    }
  } else {
    // A folder of an earlier run: what its report tells, when it is kovrast's.
    message = line_of(report_error, 0);
    if (message.empty() && !whole_report)
      message = std::string(DCC_REPORT_FILE_NAME) + " is not a whole report of kovrast's";
    if (!message.empty())
      status = "failed", error_text = message == line_of(report_error, 0) ? report_error : message;
  }

  // The figures that the folder's report read: all of a converted file's; of
  // a failed one the header's counts once the header was read whole, and no
  // box, since the file's box is finished only when every direction is.
  json directions = facts.directions, frames = nullptr, box = box_object(read.report.file_box);
  if (e.result && e.result->state == file_state::converted) frames = e.result->frames;
  else frames = int64_t{facts.directions} * facts.frames_per_dir;
  if (status == "failed") {
    const bool header_read = read.header && !header_unread(report_error);
    directions = header_read ? json(facts.directions) : json(nullptr);
    frames = header_read && facts.frames_per_dir >= 0 ? frames : json(nullptr);
    box = nullptr;
  }

  json sheet = nullptr;
  if (status == "converted" && whole_report && fs::exists(folder / SHEET_IMAGE_NAME, ec))
    sheet = sheet_object(e.folder, folder.string(), read.report,
                         e.result ? duration_ms : sheet_duration((folder / SHEET_JSON_NAME).string()));
  json gifs = json::array();
  for (const std::string &name : e.gifs) gifs.push_back(e.folder + "/" + name);
  json object = json::object();
  put_name(&object, "folder", e.folder);
  if (e.file) put_name(&object, "path", e.file->shown);
  else object["path"] = nullptr;
  object["status"] = status;
  object["message"] = message;
  object["directions"] = std::move(directions);
  object["frames"] = std::move(frames);
  object["box"] = std::move(box);
  object["sheet"] = std::move(sheet);
  object["error"] = error_text;
  object["report"] = report_there ? json(e.folder + "/" + DCC_REPORT_FILE_NAME) : json(nullptr);
  object["gifs"] = std::move(gifs);
  return object;
}

// The folders below `out_dir` that hold a report, as relative paths with
// '/', each with the animations it holds.
std::map<std::string, std::vector<std::string>> report_folders(const std::string &out_dir, std::string *error) {
  std::map<std::string, std::vector<std::string>> folders;
  const auto visit = [&](const std::string &folder, int dir, const std::vector<walk_entry> &entries) {
    struct stat st;
    if (folder.size() <= out_dir.size() || fstatat(dir, DCC_REPORT_FILE_NAME, &st, 0) != 0 || !S_ISREG(st.st_mode))
      return;
    std::vector<std::string> &gifs = folders[fs::path(folder).lexically_relative(out_dir).generic_string()];
    for (const walk_entry &e : entries)
      if (e.type == DT_REG && e.name.size() == 7 && e.name.compare(3, 4, ".gif") == 0 && is_final_output(e.name))
        gifs.push_back(e.name);
    std::sort(gifs.begin(), gifs.end());
  };
  walk_folders(out_dir, visit, error, true);
  return folders;
}

}  // namespace

bool holds_batch_index(const std::string &out_dir) {
  // Its first member names the program: only the file's start is read.
  std::vector<uint8_t> head;
  std::string reason;
  if (read_input_head(out_dir + "/" + INDEX_JSON_NAME, INDEX_HEAD_BYTES, &head, &reason) != input_status::ok)
    return false;
  first_value app("app", 1);
  json::sax_parse(head.begin(), head.end(), &app, nlohmann::detail::input_format_t::json, false);
  return app.found && app.value == "kovrast-batch";
}

bool write_batch_index(const std::string &out_dir, const std::vector<batch_file> &files,
                       const std::vector<file_result> &results, int duration_ms, std::string *error) {
  std::map<std::string, entry> entries;  // by folder
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string folder = fs::path(files[i].folder).generic_string();
    // A folder left up to date is read as those of earlier runs are.
    entries[folder] = {folder, &files[i], results[i].state == file_state::up_to_date ? nullptr : &results[i], {}};
  }
  std::string walk_error;
  for (auto &[folder, gifs] : report_folders(out_dir, &walk_error)) {
    if (!entries.count(folder)) entries[folder] = {folder, nullptr, nullptr, {}};
    entries[folder].gifs = std::move(gifs);
  }
  if (!walk_error.empty()) {
    *error = walk_error;
    return false;
  }

  json list = json::array();
  for (const auto &[folder, e] : entries) list.push_back(entry_object(out_dir, e, duration_ms));
  const json index = {{"app", "kovrast-batch"}, {"version", KOVRAST_VERSION}, {"files", std::move(list)}};
  const std::string text = json_text(index, {"files"}) + "\n";
  const std::string html = index_page(text);
  const std::string dir = out_dir + "/";
  pack_error e;
  if (write_file_atomically(dir + INDEX_JSON_NAME, text.data(), text.size(), &e) &&
      write_file_atomically(dir + INDEX_HTML_NAME, html.data(), html.size(), &e))
    return true;
  *error = e.text;
  return false;
}
