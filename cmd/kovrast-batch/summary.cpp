/*
 * Turns the results of a finished batch into one record, then renders that record as text for
 * people or as JSON for scripts. summarize must come first: it pairs each input with its result
 * and adds up the totals, and both renderers only read what it built, so their counts agree. The
 * text passes names and messages through the terminal escaping, while the JSON takes them as they
 * are and leaves quoting to the JSON writer.
 */
#include "summary.h"

#include <cstdio>
#include <filesystem>

#include "dcc_shape.h"
#include "json_text.h"
#include "shown_names.h"

namespace {

// The format must take exactly one double; a result longer than 63 characters is cut, not overrun.
std::string fixed(const char *format, double value) {
  char text[64];
  snprintf(text, sizeof text, format, value);
  return text;
}

const char *status_name(file_state state) {
  switch (state) {
    case file_state::converted: return "converted";
    case file_state::failed: return "failed";
    case file_state::not_run: break;
  }
  return "not run";
}

}  // namespace

batch_summary summarize(const std::vector<batch_file> &files, const batch_run &run, const std::string &out_dir,
                        const std::vector<skipped_entry> &skipped, bool header_directions) {
  batch_summary s;
  s.skipped = skipped;
  s.seconds = run.seconds;
  s.stopped = run.stopped;
  for (size_t i = 0; i < files.size(); ++i) {
    // Results are matched to files by place alone, so run.results must hold an entry for every
    // file, even those never started.
    const file_result &r = run.results[i];
    summary_file f;
    f.input = files[i].shown;
    f.output = (std::filesystem::path(out_dir) / files[i].folder).string();
    f.state = r.state;
    f.why = r.why;
    dcc_shape shape;
    // The header is read whatever the file's state, so a failed file can still tell its
    // directions; when the read fails, -1 stays and becomes null in the JSON.
    if (header_directions && read_dcc_shape(files[i].source, &shape)) f.directions = shape.directions;
    if (r.state == file_state::converted) {
      ++s.converted;
      // The inner assignment runs first, so the file's own count and the total take the same
      // value; files in other states keep 0.
      s.frames += f.frames = r.frames;
      s.images += f.images = r.images;
    } else if (r.state == file_state::failed) {
      ++s.failed;
    } else {
      ++s.not_run;
    }
    s.files.push_back(std::move(f));
  }
  return s;
}

std::string summary_text(const batch_summary &s) {
  std::string text = std::to_string(s.converted) + " of " + std::to_string(s.files.size()) + " files converted, " +
                     std::to_string(s.frames) + " frames, " + std::to_string(s.images) + " images written, " +
                     fixed("%.2f s", s.seconds);
  // A zero duration gets no rate, which avoids dividing by it; 30 files in 2.5 s give "(12.0
  // files/s)".
  if (s.seconds > 0) text += " (" + fixed("%.1f", s.converted / s.seconds) + " files/s)";
  text += "\n";
  if (s.failed > 0) {
    text += std::to_string(s.failed) + (s.failed == 1 ? " file failed:\n" : " files failed:\n");
    for (const summary_file &f : s.files)
      if (f.state == file_state::failed) text += "  " + shown_name(f.input) + ": " + shown_text(f.why) + "\n";
  }
  if (!s.skipped.empty()) {
    text += std::to_string(s.skipped.size()) + (s.skipped.size() == 1 ? " file skipped:\n" : " files skipped:\n");
    for (const skipped_entry &e : s.skipped) text += "  " + shown_name(e.shown) + ": " + shown_text(e.why) + "\n";
  }
  if (!s.stopped.empty())
    text += "stopped: " + shown_text(s.stopped) + "; " + std::to_string(s.not_run) +
            (s.not_run == 1 ? " file" : " files") + " not converted\n";
  return text;
}

std::string summary_json(const batch_summary &s) {
  json files = json::array(), skipped = json::array();
  for (const summary_file &f : s.files)
    files.push_back({{"input", f.input},
                     {"output", f.output},
                     {"status", status_name(f.state)},
                     {"message", f.why},
                     {"directions", f.directions >= 0 ? json(f.directions) : json(nullptr)},
                     {"frames", f.frames},
                     {"images", f.images}});
  for (const skipped_entry &e : s.skipped) skipped.push_back({{"input", e.shown}, {"why", e.why}});
  const json totals = {{"files", s.files.size()}, {"converted", s.converted}, {"failed", s.failed},
                       {"not_run", s.not_run},    {"frames", s.frames},       {"images", s.images}};
  // The outer object is joined by hand to set its line breaks, so a new member needs its own comma
  // and quoted key here.
  return "{\"files\": " + json_text(files, {""}) + ",\n \"totals\": " + json_text(totals) +
         ",\n \"seconds\": " + json_text(s.seconds) +
         ", \"stopped\": " + json_text(s.stopped.empty() ? json(nullptr) : json(s.stopped)) +
         ",\n \"skipped\": " + json_text(skipped) + "}\n";
}
