// The writer's entry points: checks what the decoder's record can hold, writes
// each direction (headers, sections, then the five pixel streams back to back,
// padded with zero bits to a whole byte) and puts the file header with the
// direction offsets in front of them.
//
// Direction layout, in bits from its first byte:
//   direction header and frame headers        dcc_enc_header
//   optional bytes (byte-aligned), stream sizes, pixel-values map
//   equal_cell     (when compression_flag has bit 1)
//   pixel_mask
//   encoding_type, raw_pixel (when compression_flag has bit 0)
//   pixel_code_and_displacment: the increments of every cell, then the pixel
//   codes of every cell; it has no size field and runs to the end of the
//   direction, so the padding must stay under 8 bits.
#include "dcc_encoder.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "dcc_enc_cells.h"
#include "dcc_enc_error.h"
#include "dcc_enc_header.h"
#include "dcc_size_limits.h"

namespace {

std::string size_text(int64_t w, int64_t h) { return std::to_string(w) + " x " + std::to_string(h); }

// Gives one box per frame in frame order and stops at the first frame whose fields disagree with
// its pixels or optional bytes. After a refusal *boxes holds only the frames before that one. The
// size pass of dcc_encode_with_stats calls it with a null error, as it only wants to know whether
// the boxes can be had.
bool frame_boxes(const dcc_enc_direction &dir, int d, std::vector<dcc_box_rec> *boxes, pack_error *error) {
  boxes->clear();
  for (size_t f = 0; f < dir.frames.size(); ++f) {
    const dcc_enc_frame &frame = dir.frames[f];
    const int fi = static_cast<int>(f);
    // The product is taken in 64 bits: in 32 bits a frame of 65536 x 65536 would come to 0 and
    // match an empty pixel vector.
    if (frame.pixels.size() != uint64_t{frame.width} * frame.height)
      return dcc_enc_fail(error, d, fi, std::to_string(frame.pixels.size()) + " pixels for a frame of " +
                             size_text(frame.width, frame.height));
    if (frame.optional.size() != frame.optional_bytes)
      return dcc_enc_fail(error, d, fi, std::to_string(frame.optional.size()) + " optional bytes where optional_bytes is " +
                             std::to_string(frame.optional_bytes));
    if (frame.bottom_up != 0 && frame.bottom_up != 1)
      return dcc_enc_fail(error, d, fi, "bottom_up " + std::to_string(frame.bottom_up) + " is neither 0 nor 1");
    // Tested on the wide form first, so that dcc_frame_box below is only asked for boxes that
    // 32-bit coordinates hold.
    if (!dcc_box_fits(dcc_frame_box_wide(frame)))
      return dcc_enc_fail(error, d, fi, "the frame box leaves 32-bit coordinates");
    boxes->push_back(dcc_frame_box(frame));
  }
  return true;
}

// The direction box, the union of the frame boxes, when the decoder holds it.
bool direction_box(const dcc_enc_direction &dir, int d, const std::vector<dcc_box_rec> &boxes, dcc_box_rec *box,
                   pack_error *error) {
  *box = dcc_box_union_start();
  for (const dcc_box_rec &b : boxes) dcc_box_union_add(box, b);
  dcc_box_union_finish(box);
  if (boxes.empty()) return true;  // the decoder's starting bounds: 2 x 2
  // Every frame box can fit while the union does not: one frame starting at x = -2000000000 and
  // another ending at 2000000000 span 4000000001 pixels, past the largest int32_t.
  if (!dcc_box_fits(dcc_box_unwrapped(*box)))
    return dcc_enc_fail(error, d, -1, "the direction box is wider or higher than 32-bit sizes allow");
  return dcc_enc_direction_fits(*box, dir.frames.size(), d, error);
}

// Writes the direction with the one given flag. The cells are first planned into streams of their
// own, because the stream sizes stand in front of the streams. Nothing is put into *out until
// every check has passed, so a refusal leaves it as it was; *stats may be partly filled by then.
bool encode_direction_as(const dcc_enc_direction &dir, uint32_t flag, int d, dcc_bit_writer *out,
                         dcc_enc_direction_stats *stats, pack_error *error) {
  std::vector<dcc_box_rec> boxes;
  if (!frame_boxes(dir, d, &boxes, error)) return false;
  dcc_enc_plan_input plan;
  if (!direction_box(dir, d, boxes, &plan.box, error)) return false;
  stats->box = plan.box;

  // The pixel-values map: the palette indexes of every frame; entries hold
  // ranks among them.
  bool used[256] = {};
  for (const dcc_enc_frame &frame : dir.frames)
    for (uint8_t p : frame.pixels) used[p] = true;
  uint8_t colour_index[256] = {};
  int nb_values = 0;
  // Ranks go up with the palette index, in the order of the bits in the pixel-values map. With
  // indexes 0, 5 and 9 in use, colour_index gives 0, 1 and 2 for them and nb_values ends at 3.
  // With all 256 in use the last rank is 255, which still fits a byte.
  for (int i = 0; i < 256; ++i)
    if (used[i]) colour_index[i] = static_cast<uint8_t>(nb_values++);
  stats->nb_pixel_values = nb_values;

  // The plan only points at dir, boxes and colour_index, so these must stay alive and unchanged
  // until dcc_enc_plan_cells returns.
  plan.direction = &dir;
  plan.compression_flag = flag;
  plan.direction_index = d;
  plan.frame_boxes = &boxes;
  plan.colour_index = colour_index;
  dcc_enc_streams streams;
  if (!dcc_enc_plan_cells(plan, &streams, stats, error)) return false;

  // The number of entries is known only once the cells are planned, which is why this limit is
  // tested here and not with the frame checks.
  if (stats->nb_pixel_entries > DCC_MAX_PIXEL_ENTRIES)
    return dcc_enc_fail(error, d, -1, std::to_string(stats->nb_pixel_entries) +
                           " pixel-buffer entries needed, the decoder holds " +
                           std::to_string(DCC_MAX_PIXEL_ENTRIES));
  // Only the streams that have a size field are listed; increments and pixel_codes have none. The
  // test comes before the casts to uint32_t below, which therefore cannot cut a length short.
  const struct {
    const char *name;
    const dcc_bit_writer &bits;
  } sized[] = {{"equal_cell", streams.equal_cell},
               {"pixel_mask", streams.pixel_mask},
               {"encoding_type", streams.encoding_type},
               {"raw_pixel", streams.raw_pixel}};
  for (const auto &s : sized)
    if (s.bits.nbits > DCC_MAX_STREAM_BITS)
      return dcc_enc_fail(error, d, -1, std::string("the ") + s.name + " stream takes " + std::to_string(s.bits.nbits) +
                             " bits, its 20-bit size holds at most " + std::to_string(DCC_MAX_STREAM_BITS));

  // The header is built inside *stats and written from there, so the codes and flag reported are
  // the ones in the file.
  dcc_direction_facts &header = stats->header;
  header.outsize_coded = dir.outsize_coded;
  header.compression_flag = flag;
  dcc_enc_choose_width_codes(dir, header.width_codes);
  // The direction's own code is a lower bound: where the frames need code 3 and the direction asks
  // for 5, 5 is written; where they need 5 and it asks for 3, 5 again. A code goes out in 4 bits
  // and later indexes dcc_width_table, so anything above 15 is refused before it is merged.
  for (int i = 0; i < DCC_NB_FRAME_FIELDS; ++i) {
    if (dir.width_codes[i] > 15)
      return dcc_enc_fail(error, d, -1, "width code " + std::to_string(dir.width_codes[i]) + " is not one of 0 to 15");
    header.width_codes[i] = std::max(header.width_codes[i], dir.width_codes[i]);
  }
  dcc_enc_stream_sizes sizes;
  sizes.equal_cell = static_cast<uint32_t>(streams.equal_cell.nbits);
  sizes.pixel_mask = static_cast<uint32_t>(streams.pixel_mask.nbits);
  sizes.encoding_type = static_cast<uint32_t>(streams.encoding_type.nbits);
  sizes.raw_pixel = static_cast<uint32_t>(streams.raw_pixel.nbits);
  stats->equal_cell_bits = sizes.equal_cell;
  stats->pixel_mask_bits = sizes.pixel_mask;
  stats->encoding_type_bits = sizes.encoding_type;
  stats->raw_pixel_bits = sizes.raw_pixel;
  stats->increment_bits = static_cast<uint32_t>(streams.increments.nbits);
  stats->pixel_code_bits = static_cast<uint32_t>(streams.pixel_codes.nbits);

  dcc_enc_write_headers(header, dir.frames, out);
  dcc_enc_write_optional_bytes(dir, out);
  dcc_enc_write_stream_sizes(flag, sizes, out);
  dcc_enc_write_pixel_values(used, out);
  // These two flag tests must match those in dcc_enc_write_stream_sizes. A stream written without
  // its size, or a size without its stream, would shift everything that a reader takes after it.
  if (flag & DCC_FLAG_EQUAL_CELL) out->append(streams.equal_cell);
  out->append(streams.pixel_mask);
  if (flag & DCC_FLAG_RAW_ENCODING) {
    out->append(streams.encoding_type);
    out->append(streams.raw_pixel);
  }
  // The two parts without a size go last, increments before codes, since nothing in the header
  // tells where they begin or end.
  out->append(streams.increments);
  out->append(streams.pixel_codes);
  // Ends the direction on a whole byte, which lets dcc_encode_assemble join directions as byte
  // vectors and count offsets in bytes.
  out->align();
  return true;
}

// Uses the direction's own flag, or with smallest_flag encodes the whole direction once for each
// of the four flags and keeps the shortest result. In that case the direction's compression_flag
// is not looked at, not even for its range.
bool encode_direction(const dcc_enc_direction &dir, int d, dcc_bit_writer *out,
                      dcc_enc_direction_stats *stats, pack_error *error) {
  if (!dir.smallest_flag) {
    if (dir.compression_flag > 3)
      return dcc_enc_fail(error, d, -1, "compression_flag " + std::to_string(dir.compression_flag) +
                             " is not one of 0 to 3");
    return encode_direction_as(dir, dir.compression_flag, d, out, stats, error);
  }
  // Each flag is tried; one that the format cannot hold (a stream too long)
  // is passed over as long as another one fits.
  bool found = false;
  pack_error first_error;
  for (uint32_t flag = 0; flag < 4; ++flag) {
    dcc_bit_writer bits;
    dcc_enc_direction_stats s;
    pack_error e;
    if (!encode_direction_as(dir, flag, d, &bits, &s, &e)) {
      if (flag == 0) first_error = e;  // told when no flag fits
      continue;
    }
    // The strict comparison keeps the earlier flag on a tie: if flags 0 and 2 both give 800 bits,
    // 0 stays. The test of found is needed for the first result, because *out is still empty then
    // and nothing is shorter than 0 bits.
    if (!found || bits.nbits < out->nbits) {
      *out = std::move(bits);
      *stats = s;
      found = true;
    }
  }
  if (!found && error != nullptr) *error = first_error;
  return found;
}

}  // namespace

bool dcc_enc_direction_fits(const dcc_box_rec &box, size_t frames, int index, pack_error *problem) {
  // Without frames there is no bitmap to hold, so the box does not matter.
  if (frames == 0) return true;
  if (box.width > DCC_MAX_BITMAP_SIDE || box.height > DCC_MAX_BITMAP_SIDE)
    return dcc_enc_fail(problem, index, -1, "the direction box of " + size_text(box.width, box.height) +
                           " pixels is wider or higher than the " + std::to_string(DCC_MAX_BITMAP_SIDE) +
                           " pixels a side of a bitmap that the decoder makes");
  // One byte per pixel and frame: 10 frames in a box of 100 x 50 take 50000 bytes. The sides are
  // multiplied in 64 bits, where two 32-bit sizes cannot overflow.
  int64_t bytes;
  if (!dcc_size_product(int64_t{box.width} * box.height, static_cast<int64_t>(frames), DCC_MEMORY_CAP, &bytes))
    return dcc_enc_fail(problem, index, -1, "its " + std::to_string(frames) + " frames of " +
                           size_text(box.width, box.height) + " pixels take more than the " +
                           std::to_string(DCC_MEMORY_CAP) + " bytes that decoding holds");
  return true;
}

std::string dcc_enc_message(const pack_error &problem) {
  std::string text = "dcc_encode() : ";
  // A negative number stands for no place. The frame is named only together with its direction.
  if (problem.direction >= 0) {
    text += "direction " + std::to_string(problem.direction);
    if (problem.frame >= 0) text += ", frame " + std::to_string(problem.frame);
    text += ": ";
  }
  return text + problem.text + "\n";
}

// The direction is built in a local writer and moved to *bytes at the end, so a refusal leaves
// *bytes untouched. *stats is reset first, whatever the outcome.
bool dcc_encode_direction(const dcc_enc_direction &direction, int index, std::vector<uint8_t> *bytes,
                          dcc_enc_direction_stats *stats, pack_error *problem) {
  if (direction.frames.size() > static_cast<size_t>(DCC_MAX_FRAMES))
    return dcc_enc_fail(problem, -1, -1,
                        std::to_string(direction.frames.size()) + " frames per direction, the decoder holds at most " +
                            std::to_string(DCC_MAX_FRAMES));
  dcc_enc_direction_stats local;
  if (stats == nullptr) stats = &local;
  *stats = dcc_enc_direction_stats();
  dcc_bit_writer body;
  if (!encode_direction(direction, index, &body, stats, problem)) return false;
  // A longer body is reported as the largest uint32_t instead of wrapping to a small number.
  // dcc_encode_assemble measures the bodies themselves and does not rely on this value.
  stats->size = static_cast<uint32_t>(std::min<size_t>(body.bytes.size(), std::numeric_limits<uint32_t>::max()));
  *bytes = std::move(body.bytes);
  return true;
}

bool dcc_encode_assemble(const dcc_file_facts &header, const std::vector<std::vector<uint8_t>> &directions,
                         std::vector<uint8_t> *out, pack_error *problem) {
  const size_t nb_dirs = directions.size();
  if (nb_dirs > static_cast<size_t>(DCC_MAX_DIRECTIONS))
    return dcc_enc_fail(problem, -1, -1,
                        std::to_string(nb_dirs) + " directions, the decoder holds at most " +
                            std::to_string(DCC_MAX_DIRECTIONS));
  // The first direction starts right behind the offset table. With two directions that is 15 + 4 *
  // 2 = 23, and if the first takes 100 bytes the second starts at 123.
  uint64_t offset = DCC_FILE_HEADER_BYTES + uint64_t{DCC_DIR_OFFSET_BYTES} * nb_dirs;
  std::vector<uint32_t> offsets;
  for (size_t d = 0; d < nb_dirs; ++d) {
    // The running offset has 64 bits, so it passes the limit without wrapping. The limit is the
    // largest signed value, half of what the unsigned 4-byte field could hold.
    if (offset > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
      return dcc_enc_fail(problem, static_cast<int>(d), -1, "starts past the largest 32-bit offset");
    offsets.push_back(static_cast<uint32_t>(offset));
    offset += directions[d].size();
  }
  // The loop tested only where directions start; this tests where the last one ends. *out is
  // cleared after it, so a refusal leaves the old content in place.
  if (offset > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
    return dcc_enc_fail(problem, -1, -1,
                        "the file would take " + std::to_string(offset) + " bytes, more than a 32-bit size");
  out->clear();
  out->reserve(offset);
  dcc_enc_write_file_header(header, offsets, out);
  for (const std::vector<uint8_t> &body : directions) out->insert(out->end(), body.begin(), body.end());
  return true;
}

// Tests the counts and the memory of the whole file, then encodes the directions one by one and
// assembles them. The stages below report a pack_error, which refuse turns into the message text.
bool dcc_encode_with_stats(const dcc_enc_file &file, std::vector<uint8_t> *out,
                           std::vector<dcc_enc_direction_stats> *stats, std::string *error) {
  pack_error problem;
  auto refuse = [&]() {
    if (error != nullptr) *error = dcc_enc_message(problem);
    return false;
  };
  const size_t nb_dirs = file.directions.size();
  if (nb_dirs > static_cast<size_t>(DCC_MAX_DIRECTIONS)) {
    dcc_enc_fail(&problem, -1, -1,
                 std::to_string(nb_dirs) + " directions, the decoder holds at most " +
                     std::to_string(DCC_MAX_DIRECTIONS));
    return refuse();
  }
  // With no directions there is no directions[0] to ask, and the count is 0.
  const size_t nb_frames = nb_dirs == 0 ? 0 : file.directions[0].frames.size();
  for (size_t d = 0; d < nb_dirs; ++d)
    if (file.directions[d].frames.size() != nb_frames) {
      dcc_enc_fail(&problem, static_cast<int>(d), -1,
                   std::to_string(file.directions[d].frames.size()) + " frames where direction 0 has " +
                       std::to_string(nb_frames) + ", every direction has the same number");
      return refuse();
    }

  // The kept copies of every direction's frames, together, as the decoder
  // holds them, before any direction is written. A direction whose own box
  // the decoder does not hold is refused as it is written.
  int64_t bytes = 0;
  // Each amount added has passed the DCC_MEMORY_CAP test inside direction_box, and there are at
  // most DCC_MAX_DIRECTIONS of them, which keeps the sum bounded.
  for (size_t d = 0; d < nb_dirs && nb_frames > 0; ++d) {
    std::vector<dcc_box_rec> boxes;
    dcc_box_rec box;
    if (frame_boxes(file.directions[d], static_cast<int>(d), &boxes, nullptr) &&
        direction_box(file.directions[d], static_cast<int>(d), boxes, &box, nullptr))
      bytes += int64_t{box.width} * box.height * static_cast<int64_t>(nb_frames);
  }
  if (bytes > DCC_MEMORY_CAP) {
    dcc_enc_fail(&problem, -1, -1,
                 "the frames of all directions take " + std::to_string(bytes) + " bytes, more than the " +
                     std::to_string(DCC_MEMORY_CAP) + " bytes that decoding holds");
    return refuse();
  }
  std::vector<dcc_enc_direction_stats> local;
  if (stats == nullptr) stats = &local;
  stats->assign(nb_dirs, dcc_enc_direction_stats());
  std::vector<std::vector<uint8_t>> bodies(nb_dirs);
  for (size_t d = 0; d < nb_dirs; ++d)
    if (!dcc_encode_direction(file.directions[d], static_cast<int>(d), &bodies[d], &(*stats)[d], &problem))
      return refuse();
  dcc_file_facts header = file.facts;
  if (nb_dirs > 0) header.frames_per_dir = static_cast<int32_t>(nb_frames);
  if (!dcc_encode_assemble(header, bodies, out, &problem)) return refuse();
  // Repeats the offset sum of dcc_encode_assemble. Its success means that the whole file fits 31
  // bits, so no size here was capped and the sum cannot wrap.
  uint32_t offset = static_cast<uint32_t>(DCC_FILE_HEADER_BYTES + DCC_DIR_OFFSET_BYTES * nb_dirs);
  for (size_t d = 0; d < nb_dirs; ++d) {
    (*stats)[d].offset = offset;
    offset += (*stats)[d].size;
  }
  return true;
}

bool dcc_encode(const dcc_enc_file &file, std::vector<uint8_t> *out, std::string *error) {
  return dcc_encode_with_stats(file, out, nullptr, error);
}

// Checks nothing itself: each frame must hold width * height pixels and its box must fit. The
// direction box has to be complete before any image can be laid out, hence the two passes over the
// frames.
std::vector<std::vector<dcc_enc_image>> dcc_expected_frames(const dcc_enc_file &file) {
  std::vector<std::vector<dcc_enc_image>> images(file.directions.size());
  for (size_t d = 0; d < file.directions.size(); ++d) {
    const dcc_enc_direction &dir = file.directions[d];
    std::vector<dcc_box_rec> boxes;
    dcc_box_rec box = dcc_box_union_start();
    for (const dcc_enc_frame &frame : dir.frames) {
      boxes.push_back(dcc_frame_box(frame));
      dcc_box_union_add(&box, boxes.back());
    }
    dcc_box_union_finish(&box);
    for (size_t f = 0; f < dir.frames.size(); ++f) {
      const dcc_enc_frame &frame = dir.frames[f];
      dcc_enc_image image;
      image.width = box.width;
      image.height = box.height;
      image.pixels.assign(static_cast<size_t>(box.width) * static_cast<size_t>(box.height), 0);
      // The union starts at or before every frame box, so dx and dy are not negative. A frame at
      // xmin -4 in a box from -10 gets dx 6; with dy 2 and a box 20 wide its first row goes to
      // pixel 2 * 20 + 6 = 46.
      const int32_t dx = boxes[f].xmin - box.xmin, dy = boxes[f].ymin - box.ymin;
      // The width test keeps an empty frame from taking the address of an element in an empty
      // vector.
      for (uint32_t y = 0; y < frame.height && frame.width > 0; ++y)
        std::copy_n(&frame.pixels[static_cast<size_t>(y) * frame.width], frame.width,
                    &image.pixels[static_cast<size_t>(dy + static_cast<int32_t>(y)) * box.width + dx]);
      images[d].push_back(std::move(image));
    }
  }
  return images;
}
