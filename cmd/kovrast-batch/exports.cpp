/*
 * Turns a converted file's frames into the chosen exports: PNG frames, one GIF per direction,
 * sheet pages with their JSON and Godot resources, and an Aseprite sprite. The frames come through
 * callbacks, so the same loop serves any source; export_folder supplies callbacks that read the
 * folder's PCX files. Directions are handled one after another, and only a sheet needs all of them
 * in memory at once. The sprite comes last and is built from the folder, not from the frames in
 * memory. The first failure stops everything, and files already written stay.
 */
#include "exports.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "aseprite_source.h"
#include "atomic_file.h"
#include "dcc_output_names.h"
#include "frame_image_list.h"
#include "gif_file.h"
#include "godot_frames.h"
#include "output_names.h"
#include "pcx_file.h"
#include "png_file.h"
#include "sheet_json.h"
#include "sprite_sheet.h"

namespace {

// A file call's error as this unit's message.
bool told(const pack_error &e, std::string *error) {
  *error = e.text;
  // Returning false lets callers write "call || told(e, error)" and pass the failure on in one
  // expression.
  return false;
}

bool write_text(const std::string &path, const std::string &text, std::string *error) {
  pack_error e;
  return write_file_atomically(path, text.data(), text.size(), &e) || told(e, error);
}

std::string in_folder(const std::string &folder, const std::string &name) { return folder + "/" + name; }

// The sheet's pages with their JSON, sheet-aseprite.json (and with several
// pages sheet-multiatlas.json), with the direction boxes of the folder's
// report for the anchors; *written counts the images.
bool write_sheet(const std::string &folder, const std::vector<std::vector<indexed_image>> &directions,
                 const export_frames &frames, const palette8 &palette, const export_choice &choice, int64_t *written,
                 std::string *error) {
  const packed_sheet layout = pack_sheet(trim_frames(directions), choice.spacing);
  // A negative index means every frame fits. Otherwise the message names the offending frame with
  // its untrimmed size, since it is looked up in the original directions.
  if (layout.oversized_frame >= 0) {
    const indexed_image &f = directions[static_cast<size_t>(layout.oversized_direction)]
                                       [static_cast<size_t>(layout.oversized_frame)];
    *error = "can't write " + in_folder(folder, SHEET_IMAGE_NAME) + ": frame " +
             dcc_frame_image_stem(layout.oversized_direction, layout.oversized_frame) + " (" +
             std::to_string(f.width) + " x " + std::to_string(f.height) + " pixels) does not fit in a sheet of " +
             std::to_string(choice.spacing.max_size) + " pixels a side";
    return false;
  }
  // Nothing to place is a success without a sheet: no page, JSON or Godot file is written.
  if (layout.empty()) return true;
  // Every page is measured before the first is composed, so an oversized later page leaves no
  // earlier ones behind.
  for (size_t p = 0; p < layout.pages.size(); ++p) {
    const int64_t pixels = layout.pages[p].width * layout.pages[p].height;
    if (pixels > EXPORT_MAX_SHEET_PIXELS) {
      *error = "can't write " + in_folder(folder, dcc_sheet_page_name(static_cast<int>(p), "png")) + ": a sheet of " +
               std::to_string(pixels) + " pixels, more than " + std::to_string(EXPORT_MAX_SHEET_PIXELS);
      return false;
    }
  }
  std::vector<dcc_box_rec> boxes;
  // The boxes are asked for only once there is a sheet to write, and before its first page, so an
  // unreadable report fails the sheet without leaving pages.
  if (!frames.boxes(&boxes, error)) return false;
  const sheet_json_texts json = sheet_json_files(layout, boxes, choice.delay_ms);
  for (size_t p = 0; p < layout.pages.size(); ++p) {
    const int page = static_cast<int>(p);
    pack_error e;
    if (!write_png_export(in_folder(folder, dcc_sheet_page_name(page, "png")),
                          compose_packed_sheet(directions, layout, choice.spacing, page), palette, &e))
      return told(e, error);
    // Only images are counted; the JSON and Godot files leave the count alone.
    ++*written;
    if (!write_text(in_folder(folder, dcc_sheet_page_name(page, "json")), json.pages[p], error)) return false;
  }
  if (!write_text(in_folder(folder, SHEET_ASEPRITE_JSON_NAME), json.aseprite, error) ||
      (!json.multiatlas.empty() && !write_text(in_folder(folder, SHEET_MULTIATLAS_JSON_NAME), json.multiatlas, error)))
    return false;
  if (!choice.godot) return true;
  const std::string godot3 = godot3_sprite_frames(layout, choice.delay_ms);
  const std::string godot4 = godot4_sprite_frames(layout, choice.delay_ms);
  return write_text(in_folder(folder, GODOT3_FRAMES_NAME), godot3, error) &&
         write_text(in_folder(folder, GODOT4_FRAMES_NAME), godot4, error);
}

// animation.aseprite, from the folder's report, palette file and PCX frames.
bool write_sprite(const std::string &folder, const export_choice &choice, int64_t *written, std::string *error) {
  const std::string path = in_folder(folder, SPRITE_NAME);
  // This limit has to be tested before the cast to uint16_t below, which would silently wrap a
  // larger delay.
  if (choice.delay_ms > ASE_MAX_DELAY_MS) {
    *error = "can't write " + path + ": a frame time of " + std::to_string(choice.delay_ms) +
             " ms; an .aseprite frame lasts at most " + std::to_string(ASE_MAX_DELAY_MS);
    return false;
  }
  ase_source source;
  ase_write_options options;
  options.delay_ms = static_cast<uint16_t>(choice.delay_ms);
  std::vector<uint8_t> bytes;
  if (!ase_source_of_folder(folder, &source, error)) return false;
  if (!ase_write_sprite(source, options, &bytes, error)) {
    *error = "can't write " + path + ": " + *error;
    return false;
  }
  pack_error e;
  // The sprite is complete in memory before the file is touched, so a failure while building it
  // writes nothing.
  if (!write_file_atomically(path, bytes.data(), bytes.size(), &e)) return told(e, error);
  ++*written;
  return true;
}

}  // namespace

bool export_file(const std::string &folder, const export_frames &source, const palette8 &palette,
                 const export_choice &choice, int64_t *written, std::string *error) {
  *written = 0;
  const std::vector<frame_image> &images = source.images;
  int directions = source.directions;
  // Images may go beyond the announced count: with 1 announced direction and an image of direction
  // 3, the sheet gets 4 places, so indexing by direction stays in range.
  for (const frame_image &image : images) directions = std::max(directions, image.direction + 1);

  // By direction, each frame at its own place; a frame without an image stays empty.
  std::vector<std::vector<indexed_image>> sheet(static_cast<size_t>(directions));
  int64_t held = 0;
  // Each pass takes one run of images with the same direction. The list must be grouped by
  // direction, or a later run would replace an earlier one in the sheet.
  for (size_t first = 0; first < images.size();) {
    const int d = images[first].direction;
    size_t last = first;
    while (last < images.size() && images[last].direction == d) ++last;

    // The last image of the run sets the size, so frames must rise within a direction. Frames 0, 1
    // and 4 give five places, with 2 and 3 left empty.
    std::vector<indexed_image> frames(static_cast<size_t>(images[last - 1].frame + 1));
    for (size_t i = first; i < last; ++i) {
      indexed_image &frame = frames[static_cast<size_t>(images[i].frame)];
      if (!source.read(images[i], &frame, error)) return false;
      // Widened to 64 bits before multiplying, so large frames can't overflow the sum. The limit
      // is tested after each frame is read, which means one frame beyond it may be in memory.
      held += int64_t{frame.width} * frame.height;
      if (held > EXPORT_MAX_FRAME_PIXELS) {
        *error = "the frames of " + folder + " hold more than " + std::to_string(EXPORT_MAX_FRAME_PIXELS) +
                 " pixels, more than the exports take";
        return false;
      }
      if (choice.png) {
        pack_error e;
        if (!write_png_export(in_folder(folder, dcc_frame_image_name(d, images[i].frame, "png")), frame, palette, &e))
          return told(e, error);
        ++*written;
      }
    }
    if (choice.gif) {
      std::vector<indexed_image> shown;
      // Places without an image are dropped, so frames 0, 1 and 4 play as three consecutive
      // pictures.
      for (const indexed_image &f : frames)
        if (f.width > 0 && f.height > 0) shown.push_back(f);
      pack_error e;
      if (!write_gif_animation(in_folder(folder, dcc_direction_gif_name(d)), shown, palette, choice.delay_cs, true, &e))
        return told(e, error);
      ++*written;
    }
    // With a sheet the frames are kept and the pixel count runs over all directions; without one
    // they are freed at the end of the pass, so the limit applies to each direction separately.
    // The move must come after the GIF, which still reads them.
    if (choice.sheet) sheet[static_cast<size_t>(d)] = std::move(frames);
    else held = 0;
    first = last;
  }

  // The sheet goes first, and its failure keeps the sprite from being attempted.
  if (choice.sheet && !write_sheet(folder, sheet, source, palette, choice, written, error)) return false;
  return !choice.aseprite || write_sprite(folder, choice, written, error);
}

bool export_folder(const std::string &folder, int directions, const std::vector<dcc_box_rec> *boxes,
                   const std::string &unread, const palette8 &palette, const export_choice &choice, int64_t *written,
                   std::string *error) {
  *written = 0;
  export_frames frames;
  frames.directions = directions;
  pack_error unlisted;
  if (!list_frame_images(folder, &frames.images, &unlisted)) return told(unlisted, error);
  // The lambdas hold references to this call's arguments, which is sound because export_file
  // finishes before they go out of scope. The palette stored in each PCX is read into a throwaway;
  // the exports use the caller's palette.
  frames.read = [&](const frame_image &image, indexed_image *frame, std::string *why) {
    palette8 rounded;
    pack_error e;
    return read_pcx(in_folder(folder, image.name), frame, &rounded, &e) || told(e, why);
  };
  // A null boxes pointer means the report gave none, and unread is then the error told. Exports
  // that don't ask for boxes still succeed.
  frames.boxes = [&](std::vector<dcc_box_rec> *known, std::string *why) {
    if (!boxes) *why = unread;
    else *known = *boxes;
    return boxes != nullptr;
  };
  return export_file(folder, frames, palette, choice, written, error);
}

// Makes the sprite alone, without listing or reading frames for the other exports; when it isn't
// chosen, that is a success with zero written.
bool export_sprite(const std::string &folder, const export_choice &choice, int64_t *written, std::string *error) {
  *written = 0;
  return !choice.aseprite || write_sprite(folder, choice, written, error);
}
