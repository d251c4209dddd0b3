#include "batch_index.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <system_error>

#include "atomic_file.h"
#include "error_text.h"
#include "index_page.h"
#include "input_file.h"
#include "json_text.h"
#include "output_names.h"
#include "report_facts.h"
#include "sheet_json.h"
#include "sheet_layout.h"

namespace fs = std::filesystem;

namespace {

constexpr int EARLIER_DURATION_MS = 100;  // a sheet.json that tells none: kovrast-batch's default delay

struct entry {
  std::string folder;
  const batch_file *file = nullptr;     // of this run; null for a folder of an earlier run
  const file_result *result = nullptr;
};

constexpr int64_t SHEET_JSON_MAX_BYTES = int64_t{1} << 24;  // an earlier sheet.json read for its frame time

// The frame time that an earlier run's sheet.json gives its first frame.
int sheet_duration(const std::string &sheet_json_path) {
  std::string text, reason;
  if (read_input_file(sheet_json_path, SHEET_JSON_MAX_BYTES, &text, &reason) != input_status::ok)
    return EARLIER_DURATION_MS;
  const json sheet = json::parse(text, nullptr, false);
  if (!sheet.is_object() || !sheet.contains("frames") || !sheet["frames"].is_object() || sheet["frames"].empty())
    return EARLIER_DURATION_MS;
  const json &first = sheet["frames"].front();
  if (!first.is_object() || !first.contains("duration") || !first["duration"].is_number_integer())
    return EARLIER_DURATION_MS;
  const int64_t ms = first["duration"].get<int64_t>();
  return ms > 0 && ms <= INT32_MAX ? static_cast<int>(ms) : EARLIER_DURATION_MS;
}

json box_object(const report_box &b) { return {{"x", b.xmin}, {"y", b.ymin}, {"w", b.width}, {"h", b.height}}; }

// The sheet of a folder whose report gives `facts`: the layout that its
// exports gave it, a row per direction, every frame of a direction with pixels.
json sheet_object(const std::string &folder, const report_facts &facts, int duration_ms) {
  std::vector<sheet_row> rows;
  for (const report_box &b : facts.direction_boxes) {
    sheet_row row;
    if (b.has_pixels() && facts.frames_per_dir > 0)
      row = {static_cast<int32_t>(b.width), static_cast<int32_t>(b.height), static_cast<int32_t>(facts.frames_per_dir)};
    rows.push_back(row);
  }
  const sheet_layout layout = lay_out_sheet(rows);
  if (layout.empty()) return nullptr;
  json directions = json::array();
  for (size_t d = 0; d < rows.size(); ++d) {
    if (rows[d].frames == 0) continue;
    const report_box &b = facts.direction_boxes[d];
    directions.push_back({{"direction", d},
                          {"x", layout.x(0)},
                          {"y", layout.y(static_cast<int32_t>(d))},
                          {"w", b.width},
                          {"h", b.height},
                          {"step", layout.cell_width + sheet_layout::grid},
                          {"frames", rows[d].frames},
                          {"anchor",
                           {{"x", -static_cast<double>(b.xmin) / static_cast<double>(b.width)},
                            {"y", -static_cast<double>(b.ymin) / static_cast<double>(b.height)}}}});
  }
  return {{"image", folder + "/" + SHEET_IMAGE_NAME},
          {"w", layout.width()},
          {"h", layout.height()},
          {"duration", int64_t{duration_ms}},
          {"directions", std::move(directions)}};
}

json entry_object(const std::string &out_dir, const entry &e, int duration_ms) {
  const fs::path folder = fs::path(out_dir) / e.folder;
  const std::string report = (folder / DCC_REPORT_FILE_NAME).string();
  std::error_code ec;
  report_facts facts;
  std::string unused;
  const bool have_report = fs::exists(report, ec) && read_report_facts(report, &facts, &unused);

  std::string status = "converted", message;
  if (e.result) {
    if (e.result->state != file_state::converted) {
      status = "failed";
      message = e.result->state == file_state::failed ? e.result->why : "not converted: the batch stopped first";
    }
  } else {
    message = kovrast_error_line(report);
    if (!message.empty()) status = "failed";
  }
  json sheet = nullptr;
  if (status == "converted" && have_report && fs::exists(folder / SHEET_IMAGE_NAME, ec))
    sheet = sheet_object(e.folder, facts, e.file ? duration_ms : sheet_duration((folder / SHEET_JSON_NAME).string()));
  const int64_t frames = e.result && e.result->state == file_state::converted
                             ? e.result->frames
                             : int64_t{facts.directions} * facts.frames_per_dir;
  return {{"folder", e.folder},
          {"path", e.file ? json(e.file->shown) : json(nullptr)},
          {"status", status},
          {"message", message},
          {"directions", facts.directions},
          {"frames", frames},
          {"box", box_object(facts.box)},
          {"sheet", std::move(sheet)}};
}

// The folders below `out_dir` that hold a report, as relative paths with '/'.
std::vector<std::string> report_folders(const std::string &out_dir, std::string *error) {
  std::vector<std::string> folders;
  std::error_code ec;
  fs::recursive_directory_iterator it(out_dir, fs::directory_options::skip_permission_denied, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code type_ec;
    if (!it->is_directory(type_ec) || it->is_symlink(type_ec)) continue;
    if (fs::is_regular_file(it->path() / DCC_REPORT_FILE_NAME, type_ec))
      folders.push_back(it->path().lexically_relative(out_dir).generic_string());
  }
  if (ec) *error = "can't read the output folder " + out_dir + ": " + ec.message();
  return folders;
}

}  // namespace

bool write_batch_index(const std::string &out_dir, const std::vector<batch_file> &files,
                       const std::vector<file_result> &results, int duration_ms, std::string *error) {
  std::map<std::string, entry> entries;  // by folder
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string folder = fs::path(files[i].folder).generic_string();
    entries[folder] = {folder, &files[i], &results[i]};
  }
  std::string walk_error;
  for (const std::string &folder : report_folders(out_dir, &walk_error))
    if (!entries.count(folder)) entries[folder] = {folder, nullptr, nullptr};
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
  return write_file_atomically(dir + INDEX_JSON_NAME, text.data(), text.size(), error) &&
         write_file_atomically(dir + INDEX_HTML_NAME, html.data(), html.size(), error);
}
