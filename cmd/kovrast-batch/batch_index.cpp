/*
 * Builds the index by merging two sources into one map keyed by folder: the files of this run,
 * then the folders on disk that hold a report. Each entry becomes JSON text, with its box and
 * sheet worked out again from the report in its folder, so reports and sheets must be in place
 * before write_batch_index is called. The finished JSON is written as it is and also handed to
 * index_page, so both outputs carry the same entries.
 */
#include "batch_index.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <system_error>

#include "atomic_file.h"
#include "error_text.h"
#include "index_page.h"
#include "json_text.h"
#include "output_folder.h"
#include "report_facts.h"
#include "sheet_json.h"
#include "sheet_layout.h"

namespace fs = std::filesystem;

namespace {

constexpr int EARLIER_DURATION_MS = 100;  // a sheet.json that tells none: kovrast-batch's default delay

// The pointers borrow from the caller's vectors and are set together or null together.
struct entry {
  std::string folder;
  const batch_file *file = nullptr;     // of this run; null for a folder of an earlier run
  const file_result *result = nullptr;
};

// The frame time that an earlier run's sheet.json gives its first frame.
int sheet_duration(const std::string &sheet_json_path) {
  std::ifstream in(sheet_json_path);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The key is searched as plain text, so its spacing must match what sheet.json holds. A file
  // that can't be opened reads as empty text and gives the default.
  const std::string key = "\"duration\": ";
  const size_t at = text.find(key);
  if (at == std::string::npos) return EARLIER_DURATION_MS;
  // atoi stops at the first character after the digits: "80," gives 80.
  const int ms = std::atoi(text.c_str() + at + key.size());
  return ms > 0 ? ms : EARLIER_DURATION_MS;
}

std::string box_object(const report_box &b) {
  return "{\"x\": " + json_number(b.xmin) + ", \"y\": " + json_number(b.ymin) + ", \"w\": " + json_number(b.width) +
         ", \"h\": " + json_number(b.height) + "}";
}

// The sheet of a folder whose report gives `facts`: the layout that its
// exports gave it, a row per direction, every frame of a direction with pixels.
std::string sheet_object(const std::string &folder, const report_facts &facts, int duration_ms) {
  // A direction without pixels still gets a row, so that a row's index stays its direction number
  // for layout.y and direction_boxes.
  std::vector<sheet_row> rows;
  for (const report_box &b : facts.direction_boxes) {
    sheet_row row;
    if (b.has_pixels() && facts.frames_per_dir > 0)
      row = {static_cast<int32_t>(b.width), static_cast<int32_t>(b.height), static_cast<int32_t>(facts.frames_per_dir)};
    rows.push_back(row);
  }
  const sheet_layout layout = lay_out_sheet(rows);
  if (layout.empty()) return "null";
  std::string directions;
  for (size_t d = 0; d < rows.size(); ++d) {
    // Rows left here passed has_pixels above, which the anchor's divisions by width and height
    // rely on.
    if (rows[d].frames == 0) continue;
    const report_box &b = facts.direction_boxes[d];
    // The anchor is the origin as a fraction of the box: xmin -50 with width 100 gives 0.5. The
    // step uses the cell width shared by the whole sheet, so it can exceed the direction's own w.
    directions += std::string(directions.empty() ? "" : ", ") + "{\"direction\": " + std::to_string(d) +
                  ", \"x\": " + json_number(layout.x(0)) + ", \"y\": " + json_number(layout.y(static_cast<int32_t>(d))) +
                  ", \"w\": " + json_number(b.width) + ", \"h\": " + json_number(b.height) +
                  ", \"step\": " + json_number(layout.cell_width + sheet_layout::grid) +
                  ", \"frames\": " + json_number(rows[d].frames) + ", \"anchor\": {\"x\": " +
                  json_number(-static_cast<double>(b.xmin) / static_cast<double>(b.width)) + ", \"y\": " +
                  json_number(-static_cast<double>(b.ymin) / static_cast<double>(b.height)) + "}}";
  }
  return "{\"image\": " + json_string(folder + "/" + SHEET_IMAGE_NAME) + ", \"w\": " + json_number(layout.width()) +
         ", \"h\": " + json_number(layout.height()) + ", \"duration\": " + json_number(int64_t{duration_ms}) +
         ", \"directions\": [" + directions + "]}";
}

std::string entry_object(const std::string &out_dir, const entry &e, int duration_ms) {
  const fs::path folder = fs::path(out_dir) / e.folder;
  const std::string report = (folder / REPORT_NAME).string();
  std::error_code ec;
  report_facts facts;
  std::string unused;
  // A folder without a report is no error: facts keeps its initial values and the reason is
  // dropped.
  const bool have_report = fs::exists(report, ec) && read_report_facts(report, &facts, &unused);

  std::string status = "converted", message;
  if (e.result) {
    // For a file of this run the result decides the status, whatever the report says. A state that
    // is neither converted nor failed means that the batch never got to it.
    if (e.result->state != file_state::converted) {
      status = "failed";
      message = e.result->state == file_state::failed ? e.result->why : "not converted: the batch stopped first";
    }
  } else {
    // An earlier run left no result, so an error line in its report is what marks the folder as
    // failed.
    message = kovrast_error_line(report);
    if (!message.empty()) status = "failed";
  }
  std::string sheet = "null";
  if (status == "converted" && have_report && fs::exists(folder / SHEET_IMAGE_NAME, ec))
    sheet = sheet_object(e.folder, facts, e.file ? duration_ms : sheet_duration((folder / SHEET_JSON_NAME).string()));
  // The run's own count is preferred; otherwise the report's numbers are multiplied, 8 directions
  // of 16 frames giving 128.
  const int64_t frames = e.result && e.result->state == file_state::converted
                             ? e.result->frames
                             : int64_t{facts.directions} * facts.frames_per_dir;
  return "{\"folder\": " + json_string(e.folder) + ", \"path\": " + (e.file ? json_string(e.file->shown) : "null") +
         ", \"status\": " + json_string(status) + ", \"message\": " + json_string(message) +
         ", \"directions\": " + json_number(int64_t{facts.directions}) + ", \"frames\": " + json_number(frames) +
         ", \"box\": " + box_object(facts.box) + ", \"sheet\": " + sheet + "}";
}

// The folders below `out_dir` that hold a report, as relative paths with '/'.
std::vector<std::string> report_folders(const std::string &out_dir, std::string *error) {
  std::vector<std::string> folders;
  std::error_code ec;
  fs::recursive_directory_iterator it(out_dir, fs::directory_options::skip_permission_denied, ec), end;
  // increment(ec) ends the walk with an error code where ++ would throw. The separate type_ec
  // keeps a failed look at one item from ending it.
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code type_ec;
    // Links to directories are skipped, so a folder is listed only under its real path.
    if (!it->is_directory(type_ec) || it->is_symlink(type_ec)) continue;
    if (fs::is_regular_file(it->path() / REPORT_NAME, type_ec))
      folders.push_back(it->path().lexically_relative(out_dir).generic_string());
  }
  if (ec) *error = "can't read the output folder " + out_dir + ": " + ec.message();
  return folders;
}

}  // namespace

bool write_batch_index(const std::string &out_dir, const std::vector<batch_file> &files,
                       const std::vector<file_result> &results, int duration_ms, std::string *error) {
  // The map's order is what sorts the index by folder.
  std::map<std::string, entry> entries;  // by folder
  for (size_t i = 0; i < files.size(); ++i) {
    // The '/' form matches the paths from report_folders; otherwise the lookup below could list
    // one folder twice.
    const std::string folder = fs::path(files[i].folder).generic_string();
    entries[folder] = {folder, &files[i], &results[i]};
  }
  std::string walk_error;
  // Folders of this run usually hold a report too. The test keeps their entries, which would
  // otherwise lose input path and result.
  for (const std::string &folder : report_folders(out_dir, &walk_error))
    if (!entries.count(folder)) entries[folder] = {folder, nullptr, nullptr};
  // A partial walk would drop earlier folders from the index, so nothing is written.
  if (!walk_error.empty()) {
    *error = walk_error;
    return false;
  }

  std::string list;
  for (const auto &[folder, e] : entries)
    list += std::string(list.empty() ? "\n" : ",\n") + "  " + entry_object(out_dir, e, duration_ms);
  const std::string json = "{\"app\": \"kovrast-batch\", \"version\": " + json_string(KOVRAST_VERSION) +
                           ", \"files\": [" + list + (list.empty() ? "" : "\n") + "]}\n";
  const std::string html = index_page(json);
  const std::string dir = out_dir + "/";
  // The page is written only after index.json succeeded, so error tells of the first failure.
  return write_file_atomically(dir + INDEX_JSON_NAME, json.data(), json.size(), error) &&
         write_file_atomically(dir + INDEX_HTML_NAME, html.data(), html.size(), error);
}
