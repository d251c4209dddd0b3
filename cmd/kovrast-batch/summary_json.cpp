/*
 * Turns a batch's outcome into one JSON object: an entry per input file in batch order, then
 * totals, run time, stop reason and skipped inputs. One loop writes the entries and adds up the
 * totals, so the two agree.
 */
#include "summary_json.h"

#include <filesystem>

#include "dcc_shape.h"
#include "json_text.h"

std::string summary_json(const std::vector<batch_file> &files, const batch_run &run, const std::string &out_dir,
                         const std::vector<skipped_entry> &skipped) {
  std::string list, left;
  for (const skipped_entry &e : skipped)
    left += std::string(left.empty() ? "" : ", ") + "{\"input\": " + json_string(e.shown) + ", \"why\": " +
            json_string(e.why) + "}";
  int64_t converted = 0, failed = 0, not_run = 0, frames = 0, images = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    // Results are matched to files by position, so `run.results` needs an entry for every file;
    // run_batch sizes it that way.
    const file_result &r = run.results[i];
    const char *status = "not run";
    int64_t file_frames = 0, file_images = 0;
    if (r.state == file_state::converted) {
      status = "converted";
      ++converted;
      // Sets the file's own number and adds it to the total at once; failed and not-run files keep
      // 0 in both.
      frames += file_frames = r.frames;
      images += file_images = r.images;
    } else if (r.state == file_state::failed) {
      status = "failed";
      ++failed;
    } else {
      ++not_run;
    }
    dcc_shape shape;
    // Taken from the source file rather than the result, so failed and not-run files can have a
    // count too; null when the shape can't be read.
    const std::string directions = read_dcc_shape(files[i].source, &shape) ? std::to_string(shape.directions) : "null";
    list += std::string(i ? ",\n" : "\n") + "  {\"input\": " + json_string(files[i].shown) + ", \"output\": " +
            json_string((std::filesystem::path(out_dir) / files[i].folder).string()) + ", \"status\": \"" + status +
            "\", \"message\": " + json_string(r.why) + ", \"directions\": " + directions +
            ", \"frames\": " + json_number(file_frames) + ", \"images\": " + json_number(file_images) + "}";
  }
  return "{\"files\": [" + list + (list.empty() ? "" : "\n") + "],\n \"totals\": {\"files\": " +
         json_number(static_cast<int64_t>(files.size())) + ", \"converted\": " + json_number(converted) +
         ", \"failed\": " + json_number(failed) + ", \"not_run\": " + json_number(not_run) +
         ", \"frames\": " + json_number(frames) + ", \"images\": " + json_number(images) + "},\n \"seconds\": " +
         json_number(run.seconds) + ", \"stopped\": " + (run.stopped.empty() ? "null" : json_string(run.stopped)) +
         ",\n \"skipped\": [" + left + "]}\n";
}
