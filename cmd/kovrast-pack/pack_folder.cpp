#include "pack_folder.h"

#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "colour_reduction.h"
#include "dcc_format.h"
#include "dcc_enc_geometry.h"
#include "dcc_enc_header.h"
#include "dcc_encoder.h"
#include "palette_file.h"
#include "pcx_file.h"
#include "report_parser.h"

namespace {

// The cells of a frame, as the decoder cuts it, and their reduction; equal
// cells are reduced once.
class cell_pass {
 public:
  cell_pass(const colour_reducer &reducer, const pack_options &options, pack_summary *summary)
      : reducer_(reducer), options_(options), summary_(summary) {}

  // frame: the frame box's pixels; dx, dy: the frame box's place in its
  // direction box (and image), for the grid and for messages.
  bool run(dcc_enc_frame *frame, int32_t dx, int32_t dy, const std::string &image, std::string *error) {
    const std::vector<int32_t> cols = dcc_enc_cut_span(dx, frame->width);
    const std::vector<int32_t> rows = dcc_enc_cut_span(dy, frame->height);
    if (frame->pixels.empty()) {
      summary_->cells += static_cast<int64_t>(cols.size() * rows.size());
      return true;
    }
    uint8_t cell[REDUCTION_MAX_PIXELS], reduced[REDUCTION_MAX_PIXELS];
    int32_t y0 = 0;
    for (int32_t h : rows) {
      int32_t x0 = 0;
      for (int32_t w : cols) {
        ++summary_->cells;
        const int n = w * h;
        for (int32_t y = 0; y < h; ++y)
          std::copy_n(&frame->pixels[static_cast<size_t>(y0 + y) * frame->width + x0], w, &cell[y * w]);
        const int colours = colour_reducer::count_colours(cell, n);
        if (colours > DCC_CELL_COLOURS) {
          if (options_.exact) {
            *error = image + ": the cell at (" + std::to_string(dx + x0) + ", " + std::to_string(dy + y0) + "), " +
                     std::to_string(w) + " x " + std::to_string(h) + " pixels, holds " + std::to_string(colours) +
                     " colours; a cell holds at most " + std::to_string(DCC_CELL_COLOURS) + " (--exact)";
            return false;
          }
          reduce(cell, w, h, reduced);
          for (int32_t y = 0; y < h; ++y)
            std::copy_n(&reduced[y * w], w, &frame->pixels[static_cast<size_t>(y0 + y) * frame->width + x0]);
        }
        x0 += w;
      }
      y0 += h;
    }
    return true;
  }

 private:
  struct done {
    std::string pixels;
    reduction_error error;
  };

  void reduce(const uint8_t *cell, int32_t w, int32_t h, uint8_t *out) {
    std::string key(reinterpret_cast<const char *>(cell), static_cast<size_t>(w * h));
    key.push_back(static_cast<char>(w));
    auto found = cache_.find(key);
    if (found == cache_.end()) {
      done d;
      d.pixels.resize(static_cast<size_t>(w * h));
      const auto start = std::chrono::steady_clock::now();
      d.error = reducer_.reduce(cell, w * h, reinterpret_cast<uint8_t *>(&d.pixels[0]));
      summary_->reduction_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      found = cache_.emplace(std::move(key), std::move(d)).first;
    }
    std::copy(found->second.pixels.begin(), found->second.pixels.end(), out);
    const reduction_error &e = found->second.error;
    ++summary_->cells_reduced;
    summary_->reduced_pixels += e.opaque_pixels;
    summary_->squared_error += e.squared;
    summary_->largest_error = std::max(summary_->largest_error, e.largest);
  }

  const colour_reducer &reducer_;
  const pack_options &options_;
  pack_summary *summary_;
  std::unordered_map<std::string, done> cache_;
};

// The frame's box: the report's, grown to take in every non-zero pixel of the
// image (in sprite coordinates; the image's top-left pixel is the direction
// box's corner). kovrast writes 0 outside the frame box, so only the pixels
// outside it are looked at.
dcc_enc_box grown_box(const report_frame &fr, const dcc_enc_box &dir, const indexed_image &image) {
  // The frame box in image coordinates, clipped to the image (an empty box
  // keeps its place: xmax = xmin - 1).
  const int32_t bx0 = fr.box.xmin - dir.xmin, bx1 = fr.box.xmax - dir.xmin;
  const int32_t by0 = fr.box.ymin - dir.ymin, by1 = fr.box.ymax - dir.ymin;
  int32_t x0 = image.width, y0 = image.height, x1 = -1, y1 = -1;
  auto look = [&](int32_t y, int32_t from, int32_t to) {  // columns [from, to) of row y
    from = std::max(from, 0), to = std::min(to, image.width);
    const uint8_t *row = &image.pixels[static_cast<size_t>(y) * image.width];
    for (int32_t x = from; x < to; ++x)
      if (row[x] != 0) {
        x0 = std::min(x0, x), x1 = std::max(x1, x);
        y0 = std::min(y0, y), y1 = std::max(y1, y);
      }
  };
  const bool box_has_pixels = bx1 >= bx0 && by1 >= by0;
  for (int32_t y = 0; y < image.height; ++y) {
    if (!box_has_pixels || y < by0 || y > by1) {
      look(y, 0, image.width);
    } else {
      look(y, 0, bx0);
      look(y, bx1 + 1, image.width);
    }
  }
  dcc_enc_box b = fr.box;
  if (x1 < 0) return b;
  b.xmin = std::min(b.xmin, dir.xmin + x0);
  b.xmax = std::max(b.xmax, dir.xmin + x1);
  b.ymin = std::min(b.ymin, dir.ymin + y0);
  b.ymax = std::max(b.ymax, dir.ymin + y1);
  b.width = b.xmax - b.xmin + 1;
  b.height = b.ymax - b.ymin + 1;
  return b;
}

void add(pack_summary *to, const pack_summary &s) {
  to->frames += s.frames;
  to->images += s.images;
  to->cells += s.cells;
  to->cells_reduced += s.cells_reduced;
  to->reduced_pixels += s.reduced_pixels;
  to->squared_error += s.squared_error;
  to->largest_error = std::max(to->largest_error, s.largest_error);
  to->nearest_pixels += s.nearest_pixels;
  to->background_pixels += s.background_pixels;
  to->boxes_grown += s.boxes_grown;
  to->reduction_seconds += s.reduction_seconds;
}

// One direction, from its images to its bytes in the file: directions are
// independent of one another, so that they are packed side by side.
struct direction_job {
  int d = 0;
  const report_direction *report = nullptr;
  std::vector<frame_picture> pictures;  // one a frame, when the direction box has pixels
  pack_summary summary;
  std::vector<uint8_t> body;  // the direction's bytes
  std::string error;
  bool refused = false;  // by the writer
};

struct shared_input {
  const std::string &folder;
  const pack_options &options;
  const palette8 &palette;
  const colour_reducer &reducer;
};

// The frame images of one direction.
bool load_direction(const shared_input &in, direction_job *job) {
  const report_direction &rd = *job->report;
  if (rd.box.width <= 0 || rd.box.height <= 0) return true;
  job->pictures.resize(rd.frames.size());
  for (size_t f = 0; f < rd.frames.size(); ++f) {
    if (!load_frame_picture(in.folder, job->d, static_cast<int>(f), rd.box.width, rd.box.height, in.palette,
                            in.options.images, &job->pictures[f], &job->error))
      return false;
    ++job->summary.images;
    job->summary.nearest_pixels += job->pictures[f].nearest_pixels;
    job->summary.background_pixels += job->pictures[f].background_pixels;
    if (!job->pictures[f].choice.empty()) std::fprintf(stderr, "kovrast-pack: %s\n", job->pictures[f].choice.c_str());
  }
  return true;
}

// From the images of one direction, loaded, to its bytes.
bool pack_direction(const shared_input &in, direction_job *job) {
  const report_direction &rd = *job->report;
  const int d = job->d;
  cell_pass cells(in.reducer, in.options, &job->summary);
  dcc_enc_direction dir;
  dir.outsize_coded = rd.outsize_coded;
  dir.compression_flag = in.options.smallest ? DCC_ENC_SMALLEST_FLAG : rd.compression_flag;
  if (!in.options.smallest) std::copy(rd.width_codes, rd.width_codes + DCC_NB_FRAME_FIELDS, dir.min_width_codes);
  const bool has_pixels = rd.box.width > 0 && rd.box.height > 0;
  for (size_t f = 0; f < rd.frames.size(); ++f) {
    const report_frame &fr = rd.frames[f];
    dcc_enc_frame frame;
    frame.variable0 = fr.variable0;
    frame.coded_bytes = fr.coded_bytes;
    frame.optional_bytes = fr.optional;
    frame.bottom_up = fr.bottom_up;
    frame.xoffset = fr.xoffset;
    frame.yoffset = fr.yoffset;
    frame.width = static_cast<int32_t>(fr.width);
    frame.height = static_cast<int32_t>(fr.height);
    ++job->summary.frames;
    if (has_pixels) {
      frame_picture picture = std::move(job->pictures[f]);
      const dcc_enc_box box = grown_box(fr, rd.box, picture.image);
      if (box.xmin != fr.box.xmin || box.xmax != fr.box.xmax || box.ymin != fr.box.ymin || box.ymax != fr.box.ymax) {
        ++job->summary.boxes_grown;
        frame.xoffset = box.xmin;
        frame.yoffset = fr.bottom_up != 0 ? box.ymin : box.ymax;
        frame.width = box.width;
        frame.height = box.height;
      }
      const int32_t dx = box.xmin - rd.box.xmin, dy = box.ymin - rd.box.ymin;
      frame.pixels.resize(static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height));
      for (int32_t y = 0; y < frame.height && frame.width > 0; ++y)
        std::copy_n(&picture.image.pixels[static_cast<size_t>(dy + y) * picture.image.width + dx], frame.width,
                    &frame.pixels[static_cast<size_t>(y) * frame.width]);
      if (!cells.run(&frame, dx, dy, picture.path, &job->error)) return false;
    }
    dir.frames.push_back(std::move(frame));
  }

  // The direction alone in a file of its own: its bytes follow that file's
  // header and single offset.
  dcc_enc_file alone;
  alone.directions.push_back(std::move(dir));
  std::vector<uint8_t> bytes;
  std::string refused;
  if (!dcc_encode(alone, &bytes, &refused)) {
    // The writer names the direction of the file it is given: the first.
    for (const char *prefix : {"dcc_encode() : direction 0, ", "dcc_encode() : direction 0: ", "dcc_encode() : "})
      if (refused.compare(0, std::strlen(prefix), prefix) == 0) {
        refused.erase(0, std::strlen(prefix));
        break;
      }
    while (!refused.empty() && refused.back() == '\n') refused.pop_back();
    job->error = "direction " + std::to_string(d) + ", " + refused;
    job->refused = true;
    return false;
  }
  job->body.assign(bytes.begin() + DCC_FILE_HEADER_BYTES + DCC_DIR_OFFSET_BYTES, bytes.end());
  return true;
}

}  // namespace

bool pack_folder(const std::string &folder, const pack_options &options, const std::string &output,
                 std::vector<uint8_t> *dcc, pack_summary *summary, std::string *error) {
  *summary = pack_summary();
  const std::string report_path = folder + "/report.txt";
  dcc_report report;
  if (!read_report_file(report_path, &report, error)) return false;
  palette8 palette;
  if (!read_folder_palette(folder, &palette, error)) return false;
  std::vector<int> frames_with_images;
  for (const report_direction &dir : report.directions)
    frames_with_images.push_back(dir.box.width > 0 && dir.box.height > 0 ? static_cast<int>(dir.frames.size()) : 0);
  std::vector<frame_image> unread;
  if (!unexpected_frame_images(folder, frames_with_images, &unread, error)) return false;
  for (const frame_image &image : unread)
    std::fprintf(stderr, "kovrast-pack: %s/%s: not the image of a frame of the report; not read\n", folder.c_str(),
                 image.name.c_str());

  // The images' sizes, before any is read.
  int64_t pixels = 0;
  for (const report_direction &dir : report.directions) {
    if (dir.box.width <= 0 || dir.box.height <= 0) continue;
    const int64_t one = int64_t{dir.box.width} * dir.box.height;
    pixels += one * static_cast<int64_t>(dir.frames.size());
    if (one > PACK_MAX_PIXELS || pixels > PACK_MAX_PIXELS) {
      *error = report_path + ":" + std::to_string(dir.line) + ": frame images of " + std::to_string(dir.box.width) +
               " x " + std::to_string(dir.box.height) + " pixels: the file's images would hold more than the " +
               std::to_string(PACK_MAX_PIXELS) + " pixels that are read";
      return false;
    }
  }
  if (!start_graphics(error)) return false;

  // Directions are packed on as many threads as the machine runs at once, as
  // soon as their images are in; the result does not depend on how many. The
  // images are read here, one after the other: the graphics library that reads
  // PCX images is not made for threads.
  const colour_reducer reducer(palette);
  const shared_input in{folder, options, palette, reducer};
  std::vector<direction_job> jobs(report.directions.size());
  for (size_t d = 0; d < jobs.size(); ++d) jobs[d].d = static_cast<int>(d), jobs[d].report = &report.directions[d];
  std::vector<char> done(jobs.size(), 0);
  std::mutex queue_lock;
  std::condition_variable queue_changed;
  size_t loaded = 0, taken = 0;
  bool loading = true;
  auto worker = [&]() {
    for (;;) {
      size_t d;
      {
        std::unique_lock<std::mutex> lock(queue_lock);
        queue_changed.wait(lock, [&] { return taken < loaded || !loading; });
        if (taken == loaded) return;
        d = taken++;
      }
      done[d] = pack_direction(in, &jobs[d]) ? 1 : 0;
      jobs[d].pictures = std::vector<frame_picture>();
    }
  };
  const size_t threads = std::min<size_t>(jobs.size(), std::max(1u, std::thread::hardware_concurrency()));
  std::vector<std::thread> pool;
  for (size_t t = 0; t < threads; ++t) pool.emplace_back(worker);
  for (size_t d = 0; d < jobs.size(); ++d) {
    if (!load_direction(in, &jobs[d])) break;  // told below, after the directions before it
    std::lock_guard<std::mutex> lock(queue_lock);
    ++loaded;
    queue_changed.notify_one();
  }
  {
    std::lock_guard<std::mutex> lock(queue_lock);
    loading = false;
    queue_changed.notify_all();
  }
  for (std::thread &t : pool) t.join();

  for (size_t d = 0; d < jobs.size(); ++d) {
    if (!done[d]) {
      *error = jobs[d].refused ? output + ": the writer refuses " + jobs[d].error : jobs[d].error;
      return false;
    }
    add(summary, jobs[d].summary);
  }

  // The file: its header with the direction offsets, then the directions.
  dcc_enc_file file;
  file.file_signature = static_cast<uint8_t>(report.file_signature);
  file.version = static_cast<uint8_t>(report.version);
  file.tag = report.tag;
  file.final_dc6_size = report.final_dc6_size;
  uint64_t offset = DCC_FILE_HEADER_BYTES + DCC_DIR_OFFSET_BYTES * uint64_t{jobs.size()};
  std::vector<uint32_t> offsets;
  for (const direction_job &job : jobs) {
    offsets.push_back(static_cast<uint32_t>(offset));
    offset += job.body.size();
    if (offset > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
      *error = output + ": the writer refuses the animation: it would take more bytes than 32-bit offsets reach";
      return false;
    }
  }
  dcc->clear();
  dcc->reserve(static_cast<size_t>(offset));
  dcc_enc_write_file_header(file, report.frames_per_dir, offsets, dcc);
  for (const direction_job &job : jobs) dcc->insert(dcc->end(), job.body.begin(), job.body.end());
  return true;
}
