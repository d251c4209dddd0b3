// A direction goes from its images to its bytes in four steps: the facts
// checked; each frame's box grown to take in what was painted outside it and
// its pixels cut out of its image; the cells made drawable (dcc_pack_cells);
// the writer. A file is its directions, packed side by side on as many
// threads as the machine runs at once (the result does not depend on how
// many), put together behind the file header.
#include "dcc_pack.h"

#include <algorithm>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <new>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "colour_reduction.h"
#include "dcc_pack_cells.h"
#include "dcc_size_limits.h"

namespace {

// Writes to *error without a null test, so callers in this file must pass a real record. It
// returns false so that a refusal can be a single return statement.
bool fail(pack_error *error, int d, int f, pack_fault fault, std::string text) {
  error->direction = d;
  error->frame = f;
  error->fault = fault;
  error->text = std::move(text);
  return false;
}

bool same_box(const dcc_box_rec &a, const dcc_box_rec &b) {
  return a.xmin == b.xmin && a.ymin == b.ymin && a.xmax == b.xmax && a.ymax == b.ymax && a.width == b.width &&
         a.height == b.height;
}

std::string size_text(int64_t w, int64_t h) { return std::to_string(w) + " x " + std::to_string(h); }

// Works from the facts alone and never looks at images. A file's directions pass through it twice,
// in pack_check before anything is loaded and again in pack_one, because pack_direction comes to
// pack_one without pack_check.
bool check_direction(const pack_direction_input &in, int d, pack_error *error) {
  if (in.compression_flag > 3)
    return fail(error, d, -1, pack_fault::input,
                "compression_flag " + std::to_string(in.compression_flag) + " is not one of 0 to 3");
  for (uint8_t code : in.width_codes)
    if (code > 15)
      return fail(error, d, -1, pack_fault::input, "width code " + std::to_string(code) + " is not one of 0 to 15");
  if (in.frames.size() > static_cast<size_t>(DCC_MAX_FRAMES))
    return fail(error, d, -1, pack_fault::input,
                std::to_string(in.frames.size()) + " frames, a DCC file holds at most " + std::to_string(DCC_MAX_FRAMES));
  for (size_t f = 0; f < in.frames.size(); ++f) {
    const dcc_enc_frame &frame = in.frames[f];
    const int fi = static_cast<int>(f);
    if (frame.bottom_up != 0 && frame.bottom_up != 1)
      return fail(error, d, fi, pack_fault::input, "bottom_up " + std::to_string(frame.bottom_up) + " is neither 0 nor 1");
    // Has to hold for every frame before pack_direction_box is called below, since that takes each
    // frame's box in 32-bit form.
    if (!dcc_box_fits(dcc_frame_box_wide(frame)))
      return fail(error, d, fi, pack_fault::input, "the frame's offsets and size put its box past 32-bit coordinates");
    if (frame.optional.size() != frame.optional_bytes)
      return fail(error, d, fi, pack_fault::input,
                  std::to_string(frame.optional.size()) + " optional bytes where optional_bytes is " +
                      std::to_string(frame.optional_bytes));
  }
  const dcc_box_rec box = pack_direction_box(in);
  if (!in.frames.empty() && !dcc_box_fits(dcc_box_unwrapped(box)))
    return fail(error, d, -1, pack_fault::input, "the frame boxes span more than 32-bit sizes hold");

  // What the decoder holds.
  if (!dcc_enc_direction_fits(box, in.frames.size(), d, error)) {
    error->fault = pack_fault::input;  // told from the facts, before any image
    return false;
  }
  // The count is pieces across times pieces down: 10 by 5 pieces make 50 cells. The cuts depend on
  // where the frame lies in the direction box, so its distance from the box's corner is passed
  // along with its size.
  for (size_t f = 0; f < in.frames.size(); ++f) {
    const dcc_box_rec b = dcc_frame_box(in.frames[f]);
    const int64_t cells = int64_t{dcc_frame_pieces(b.xmin - box.xmin, b.width).count} *
                          dcc_frame_pieces(b.ymin - box.ymin, b.height).count;
    if (cells > DCC_MAX_PIXEL_ENTRIES)
      return fail(error, d, static_cast<int>(f), pack_fault::input,
                  "the frame box of " + size_text(b.width, b.height) + " pixels makes " + std::to_string(cells) +
                      " cells, more than the " + std::to_string(DCC_MAX_PIXEL_ENTRIES) +
                      " pixel-buffer entries of a direction (each cell needs one where it is first drawn)");
  }
  return true;
}

// pack_one copies rows out of the images without testing indexes, so it relies on this check: one
// image per frame, each exactly the size of the direction box. A direction whose box has no pixels
// must come with no images at all.
bool check_images(const pack_direction_input &in, const dcc_box_rec &box,
                  const std::vector<std::vector<uint8_t>> &images, int d, pack_error *error) {
  const bool pixels = pack_has_images(box);
  const size_t want = pixels ? in.frames.size() : 0;
  if (images.size() != want)
    return fail(error, d, -1, pack_fault::input,
                std::to_string(images.size()) + " images for " + std::to_string(want) + " frames with pixels");
  const uint64_t size = pixels ? uint64_t{static_cast<uint32_t>(box.width)} * static_cast<uint32_t>(box.height) : 0;
  for (size_t f = 0; f < images.size(); ++f)
    if (images[f].size() != size)
      return fail(error, d, static_cast<int>(f), pack_fault::input,
                  "an image of " + std::to_string(images[f].size()) + " pixels, the direction box " +
                      size_text(box.width, box.height));
  return true;
}

// The frame's box: the reported one, grown to take in every non-zero pixel of
// the image (whose top-left pixel is the direction box's corner). kovrast
// writes 0 outside the frame box, so only the pixels outside it are looked at.
dcc_box_rec grown_box(const dcc_box_rec &frame, const dcc_box_rec &dir, const std::vector<uint8_t> &image) {
  const int32_t width = dir.width, height = dir.height;
  // The frame box in image coordinates (an empty box keeps its place: xmax = xmin - 1).
  const int32_t bx0 = frame.xmin - dir.xmin, bx1 = frame.xmax - dir.xmin;
  const int32_t by0 = frame.ymin - dir.ymin, by1 = frame.ymax - dir.ymin;
  dcc_box_rec b = frame;
  // The non-zero pixels of the image's part from (x, y), w x h pixels.
  auto take = [&](int32_t x, int32_t y, int32_t w, int32_t h) {
    dcc_box_rec part;
    // The size test must come first: when the frame reaches the last row of the image, the part
    // below it starts past the end and may not be indexed.
    if (w <= 0 || h <= 0 ||
        !dcc_opaque_box(&image[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)], w, h,
                        static_cast<size_t>(width), &part))
      return;
    // The part's box counts from the part's own corner, so the corner and the direction box's
    // origin are added back. A pixel at 2 in a part starting at x = 16, with the direction box at
    // -10, lies at 8. The box can only grow here.
    b.xmin = std::min(b.xmin, dir.xmin + x + part.xmin), b.xmax = std::max(b.xmax, dir.xmin + x + part.xmax);
    b.ymin = std::min(b.ymin, dir.ymin + y + part.ymin), b.ymax = std::max(b.ymax, dir.ymin + y + part.ymax);
  };
  // An empty frame box has no inside to leave out, so the whole image is searched. The result
  // still reaches from the frame's place: an empty box at xmin 5 (xmax 4) with pixels from 8 to 9
  // becomes 5 to 9.
  if (bx1 < bx0 || by1 < by0) {
    take(0, 0, width, height);
  } else {
    // The four parts cover everything outside the frame box without overlapping: the upper and
    // lower ones span the full width, the side ones only the frame's rows. In an image 100 wide
    // with bx1 59, the right part starts at 60 and is 40 wide.
    take(0, 0, width, by0);                             // above the frame box
    take(0, by1 + 1, width, height - by1 - 1);          // below it
    take(0, by0, bx0, by1 - by0 + 1);                   // on its left
    take(bx1 + 1, by0, width - bx1 - 1, by1 - by0 + 1); // on its right
  }
  // An unchanged box is handed back as it came, so same_box in pack_one finds it equal and leaves
  // the frame's fields alone.
  if (b.xmin == frame.xmin && b.xmax == frame.xmax && b.ymin == frame.ymin && b.ymax == frame.ymax) return frame;
  b.width = b.xmax - b.xmin + 1;
  b.height = b.ymax - b.ymin + 1;
  return b;
}

// About what packing a direction holds at once: its frames cut out of their
// images and the writer's copy of the direction bitmap, each with a working
// copy beside it.
int64_t bytes_needed(const pack_direction_input &in, const dcc_box_rec &box) {
  // Frames that add up to 20000 pixels in a box of 3600 give 2 * (20000 + 3600) = 47200. The
  // figure is used only in the out-of-memory message.
  int64_t frames = 0;
  for (const dcc_enc_frame &f : in.frames) frames += int64_t{f.width} * f.height;
  const int64_t box_pixels = pack_has_images(box) ? int64_t{box.width} * box.height : 0;
  return 2 * (frames + box_pixels);
}

// Called from catch handlers, when the buffers of the failed attempt are already released. The
// amount is worked out again from the facts, which need none of them.
bool out_of_memory(const pack_direction_input &in, int d, pack_error *error) {
  const dcc_box_rec box = pack_direction_box(in);
  return fail(error, d, -1, pack_fault::memory,
              "out of memory packing direction " + std::to_string(d) + ": it needs about " +
                  std::to_string(bytes_needed(in, box)) + " bytes (" + std::to_string(in.frames.size()) +
                  " frames in a box of " + size_text(box.width, box.height) + " pixels)");
}

// Packs direction d from the given images, which are passed apart from `in` because a loader's
// images live in the job. Its results go only to the caller's bytes, summary and error, while
// `in`, the reducer and the options are read as const, so several workers can run it at once on
// different directions.
bool pack_one(const pack_direction_input &in, const std::vector<std::vector<uint8_t>> &images, int d,
              const colour_reducer &reducer, const pack_options &options, std::vector<uint8_t> *bytes,
              pack_summary *summary, pack_error *error) {
  *summary = pack_summary();
  // An exception that leaves a thread's function ends the program, so failed allocations are
  // turned into an error here and not left to the callers.
  try {
    if (!check_direction(in, d, error)) return false;
    const dcc_box_rec dir_box = pack_direction_box(in);
    if (!check_images(in, dir_box, images, d, error)) return false;
    dcc_enc_direction dir(in);
    dir.smallest_flag = options.smallest;
    // The writer treats these codes as lower bounds. Zero lets it take the narrowest code that
    // holds every frame; without `smallest` the codes of the input are kept.
    if (options.smallest) std::fill(dir.width_codes, dir.width_codes + DCC_NB_FRAME_FIELDS, uint8_t{0});
    const bool pixels = pack_has_images(dir_box);
    std::vector<dcc_box_rec> boxes;
    for (size_t f = 0; f < in.frames.size(); ++f) {
      // A copy, because the offsets, size and pixels may change below while the input stays const.
      dcc_enc_frame frame = in.frames[f];
      const dcc_box_rec facts_box = dcc_frame_box(frame);
      dcc_box_rec box = facts_box;
      ++summary->frames;
      if (pixels) {
        const std::vector<uint8_t> &image = images[f];
        ++summary->images;
        box = grown_box(facts_box, dir_box, image);
        // The writer works the box out again from the frame's fields, so the fields must follow
        // the grown box. yoffset names the top row for a bottom_up frame and the bottom row
        // otherwise: a box from ymin -40 to ymax 9 gets -40 or 9.
        if (!same_box(box, facts_box)) {
          ++summary->boxes_grown;
          frame.xoffset = box.xmin;
          frame.yoffset = frame.bottom_up != 0 ? box.ymin : box.ymax;
          frame.width = static_cast<uint32_t>(box.width);
          frame.height = static_cast<uint32_t>(box.height);
        }
        const int32_t dx = box.xmin - dir_box.xmin, dy = box.ymin - dir_box.ymin;
        // The size uses the fields as updated above, and the writer refuses a frame whose pixel
        // count differs from width * height.
        frame.pixels.resize(size_t{frame.width} * frame.height);
        // Rows are taken from the image of the whole direction box: with dx 3, dy 2 and a box 80
        // wide, row 0 starts at 2 * 80 + 3 = 163. An empty frame is skipped before any element is
        // addressed.
        for (uint32_t y = 0; y < frame.height && frame.width > 0; ++y)
          std::copy_n(&image[static_cast<size_t>(dy + static_cast<int32_t>(y)) * dir_box.width + dx], frame.width,
                      &frame.pixels[size_t{y} * frame.width]);
      }
      // Kept in step with dir.frames, so that index f means the same frame in both when they go to
      // pack_resolve_cells.
      boxes.push_back(box);
      dir.frames.push_back(std::move(frame));
    }

    // Comes after the loop because it is given all frames and their boxes together, and before the
    // writer, which refuses a cell that it cannot draw.
    if (pixels) {
      pack_cells_input cells;
      cells.direction = d;
      cells.box = dir_box;
      cells.frames = &dir.frames;
      cells.frame_boxes = &boxes;
      // With `smallest` the writer takes a flag with the equal_cell stream
      // wherever a cell needs carrying: a flag without it cannot draw such a
      // cell and is passed over.
      cells.carry = options.smallest || (in.compression_flag & DCC_FLAG_EQUAL_CELL) != 0;
      cells.exact = options.exact;
      cells.reducer = &reducer;
      if (!pack_resolve_cells(cells, summary, error)) return false;
    }

    if (dcc_encode_direction(dir, d, bytes, nullptr, error)) return true;
    // The writer reports some refusals without a place, such as too many frames, so the direction
    // is filled in here.
    error->direction = d;
    return false;
  } catch (const std::bad_alloc &) {
    return out_of_memory(in, d, error);
  } catch (const std::length_error &) {  // a size past what can be allocated at all
    return out_of_memory(in, d, error);
  }
}

// The directions of a file, packed: loaded one after the other on the calling
// thread, packed on the workers as soon as they are in.
class file_packer {
 public:
  // Keeps references to the input and options and the loader's pointer, not copies; they must
  // outlive the packer. A null loader means that the images are in the input itself.
  file_packer(const pack_file_input &in, const pack_image_loader *load, const palette8 &palette,
              const pack_options &options)
      : in_(in), load_(load), reducer_(palette), options_(options), jobs_(in.directions.size()) {}

  // Checks, starts the workers, loads in direction order, then waits for the workers and gathers
  // the results. A packer is good for one run, as the queue's counters and loading_ are not reset.
  bool run(std::vector<uint8_t> *dcc, pack_summary *summary, pack_error *error) {
    *summary = pack_summary();
    // Must come before the workers start: returning with threads that are not joined would end the
    // program when workers_ is destroyed.
    if (!pack_check(in_, error)) return false;
    start_workers();
    for (size_t d = 0; d < jobs_.size(); ++d) {
      if (!load(d)) break;  // told below, after the directions before it
      // Without workers each direction is packed as soon as it is loaded, and the first failure
      // stops the loading of further ones.
      if (workers_.empty()) {
        pack(d);
        if (!jobs_[d].done) break;
        continue;
      }
      // The count goes up only after the images are in. A worker that sees it under the same lock
      // also sees the loaded images, so the jobs need no lock of their own.
      std::lock_guard<std::mutex> lock(queue_lock_);
      ++loaded_;
      queue_changed_.notify_one();
    }
    {
      // All workers are woken, since several may be waiting and each has to see that nothing more
      // will come.
      std::lock_guard<std::mutex> lock(queue_lock_);
      loading_ = false;
      queue_changed_.notify_all();
    }
    // From here on the jobs belong to the calling thread alone.
    for (std::thread &t : workers_) t.join();

    std::vector<std::vector<uint8_t>> bodies(jobs_.size());
    // Going in order reports the lowest-numbered failure, however the threads ran. If loading
    // stopped at direction 3 and packing failed at 1, the error of 1 is told. Directions after a
    // failed load have done false and no error text, but the loop returns before it reaches them.
    for (size_t d = 0; d < jobs_.size(); ++d) {
      if (!jobs_[d].done) {
        *error = jobs_[d].error;
        return false;
      }
      pack_add(summary, jobs_[d].summary);
      bodies[d] = std::move(jobs_[d].bytes);
    }
    try {
      // pack_check has already limited the number of directions, so only the size of the file can
      // be refused here, and the writer's text is replaced by one that says so.
      pack_error refused;
      if (!dcc_encode_assemble(in_.facts, bodies, dcc, &refused))
        return fail(error, -1, -1, pack_fault::writer, "it would take more bytes than 32-bit offsets reach");
    } catch (const std::bad_alloc &) {
      // bodies is declared outside the try block, so its sizes can still be added up after the
      // failed allocation.
      uint64_t total = 0;
      for (const std::vector<uint8_t> &b : bodies) total += b.size();
      return fail(error, -1, -1, pack_fault::memory,
                  "out of memory putting the file together: it takes " + std::to_string(total) + " bytes");
    }
    return true;
  }

 private:
  // Used by one thread at a time: the loading thread fills the images, one worker takes them over,
  // and run reads the rest after the join. done stays false for a direction that was never loaded
  // or whose packing failed.
  struct job {
    std::vector<std::vector<uint8_t>> images;  // as loaded
    pack_summary summary;
    std::vector<uint8_t> bytes;
    pack_error error;
    bool done = false;
  };

  bool load(size_t d) {
    job &j = jobs_[d];
    if (load_ == nullptr) return true;
    const int di = static_cast<int>(d);
    try {
      if ((*load_)(di, &j.images, &j.error)) return true;
      j.error.direction = di;
      // A fault of the kind `choice` is passed on as it is; every other kind that the loader
      // reports becomes `loader`.
      if (j.error.fault != pack_fault::choice) j.error.fault = pack_fault::loader;
    } catch (const std::bad_alloc &) {
      // Gives back what was loaded so far before the message text needs memory.
      j.images = std::vector<std::vector<uint8_t>>();
      fail(&j.error, di, -1, pack_fault::memory, "out of memory loading the images of direction " + std::to_string(d));
    }
    return false;
  }

  void pack(size_t d) {
    job &j = jobs_[d];
    const pack_direction_input &dir = in_.directions[d];
    j.done = pack_one(dir, load_ != nullptr ? j.images : dir.images, static_cast<int>(d), reducer_, options_, &j.bytes,
                      &j.summary, &j.error);
    // Assigning a new vector frees the images at once, where clear() would keep the outer vector's
    // storage. The finished bytes are all that stays large until the join.
    j.images = std::vector<std::vector<uint8_t>>();
  }

  // As many workers as directions, up to the cores; none for one direction.
  // A thread that cannot be started leaves the work to those that could, or,
  // with none, to the calling thread.
  void start_workers() {
    // hardware_concurrency may return 0 when the number is unknown, hence the floor of 1. Eight
    // directions on four cores get four workers; a single direction gets none and is packed by the
    // calling thread.
    const size_t cores = std::max(1u, std::thread::hardware_concurrency());
    const size_t wanted = jobs_.size() > 1 ? std::min(jobs_.size(), cores) : 0;
    try {
      for (size_t t = 0; t < wanted; ++t) workers_.emplace_back([this] { work(); });
    } catch (const std::system_error &) {
    } catch (const std::bad_alloc &) {
    }
  }

  void work() {
    for (;;) {
      size_t d;
      {
        std::unique_lock<std::mutex> lock(queue_lock_);
        // Wakes for a direction not yet taken or for the end of loading. If both counters are
        // equal after the wait, loading is over and the worker ends; otherwise it goes on, so
        // every loaded direction is packed even after loading has stopped.
        queue_changed_.wait(lock, [&] { return taken_ < loaded_ || !loading_; });
        if (taken_ == loaded_) return;
        // Taken under the lock, so no two workers get the same direction. The packing itself runs
        // outside it, or the workers would take turns.
        d = taken_++;
      }
      pack(d);
    }
  }

  const pack_file_input &in_;
  const pack_image_loader *load_;
  const colour_reducer reducer_;
  const pack_options &options_;
  // Sized in the constructor and never resized, so references to a job stay valid while other
  // threads use theirs.
  std::vector<job> jobs_;
  std::vector<std::thread> workers_;
  std::mutex queue_lock_;
  std::condition_variable queue_changed_;
  // Guarded by queue_lock_ together with loading_. taken_ never passes loaded_, and the directions
  // from taken_ up to loaded_ are the ones waiting. Without workers both stay 0.
  size_t loaded_ = 0, taken_ = 0;
  bool loading_ = true;
};

}  // namespace

// Counts, errors and seconds are added up, but largest_error is a maximum and carried_changes is
// appended. run calls this in direction order, so the appended changes do not depend on which
// worker finished first.
void pack_add(pack_summary *to, const pack_summary &s) {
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
  to->carried_changes.insert(to->carried_changes.end(), s.carried_changes.begin(), s.carried_changes.end());
  to->reduction_seconds += s.reduction_seconds;
}

// Uses the boxes that the fields report, before any of them is grown, and does no checks of its
// own.
dcc_box_rec pack_direction_box(const pack_direction_input &in) {
  dcc_box_rec box = dcc_box_union_start();
  for (const dcc_enc_frame &f : in.frames) dcc_box_union_add(&box, dcc_frame_box(f));
  dcc_box_union_finish(&box);
  return box;
}

bool pack_check(const pack_file_input &in, pack_error *error) {
  if (in.directions.size() > static_cast<size_t>(DCC_MAX_DIRECTIONS))
    return fail(error, -1, -1, pack_fault::input,
                std::to_string(in.directions.size()) + " directions, a DCC file holds at most " +
                    std::to_string(DCC_MAX_DIRECTIONS));
  if (in.directions.size() != in.facts.directions)
    return fail(error, -1, -1, pack_fault::input,
                std::to_string(in.directions.size()) + " directions where the header has " +
                    std::to_string(in.facts.directions));
  const int32_t frames = in.facts.frames_per_dir;
  // The negative case is refused before the count is cast to size_t below, where -1 would turn
  // into a huge number.
  if (frames < 0 || frames > DCC_MAX_FRAMES)
    return fail(error, -1, -1, pack_fault::input,
                std::to_string(frames) + " frames per direction, a DCC file holds at most " +
                    std::to_string(DCC_MAX_FRAMES));
  int64_t bytes = 0;
  for (size_t d = 0; d < in.directions.size(); ++d) {
    const int di = static_cast<int>(d);
    if (in.directions[d].frames.size() != static_cast<size_t>(frames))
      return fail(error, di, -1, pack_fault::input,
                  std::to_string(in.directions[d].frames.size()) + " frames where the file has " +
                      std::to_string(frames) + " per direction");
    if (!check_direction(in.directions[d], di, error)) return false;
    const dcc_box_rec box = pack_direction_box(in.directions[d]);
    // check_direction has already held this direction to DCC_MEMORY_CAP, and the total is tested
    // after each one, so the sum stops at the first direction that passes the cap and cannot
    // overflow.
    if (frames > 0 && pack_has_images(box)) bytes += int64_t{box.width} * box.height * frames;
    if (bytes > DCC_MEMORY_CAP)
      return fail(error, di, -1, pack_fault::input,
                  "the frames of directions 0 to " + std::to_string(d) + " take " + std::to_string(bytes) +
                      " bytes, more than the " + std::to_string(DCC_MEMORY_CAP) + " bytes that decoding holds");
  }
  return true;
}

bool pack_direction(const pack_direction_input &in, const palette8 &palette, const pack_options &options,
                    std::vector<uint8_t> *bytes, pack_summary *summary, pack_error *error) {
  // Covers the making of the reducer; pack_one turns its own allocation failures into errors. The
  // direction counts as number 0 in whatever is reported.
  try {
    const colour_reducer reducer(palette);
    return pack_one(in, in.images, 0, reducer, options, bytes, summary, error);
  } catch (const std::bad_alloc &) {
    return out_of_memory(in, 0, error);
  }
}

bool pack_file(const pack_file_input &in, const palette8 &palette, const pack_options &options,
               std::vector<uint8_t> *dcc, pack_summary *summary, pack_error *error) {
  try {
    file_packer packer(in, nullptr, palette, options);
    return packer.run(dcc, summary, error);
  } catch (const std::bad_alloc &) {
    return fail(error, -1, -1, pack_fault::memory, "out of memory before packing began");
  }
}

bool pack_file_loading(const pack_file_input &in, const pack_image_loader &load, const palette8 &palette,
                       const pack_options &options, std::vector<uint8_t> *dcc, pack_summary *summary,
                       pack_error *error) {
  try {
    // The loader is needed only until run returns. It is called on this thread alone, one
    // direction after the other, and not before pack_check has accepted the facts.
    file_packer packer(in, &load, palette, options);
    return packer.run(dcc, summary, error);
  } catch (const std::bad_alloc &) {
    return fail(error, -1, -1, pack_fault::memory, "out of memory before packing began");
  }
}
