/*
 * Turns an ase_document into the bytes of an .aseprite file. Counts and text lengths are checked
 * first; then the 128-byte header is written, all compressed cels are packed ahead on worker
 * threads, and the calling thread writes the frames in order. Sizes and chunk counts known only
 * afterwards go out as 0 and are patched in place. Palette, layers, tags and slices go into frame
 * 0 alone. On failure *error says why, and *out may already hold part of the file.
 */
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <system_error>
#include <thread>

#include "ase_bytes.h"
#include "aseprite_document.h"

namespace {

constexpr uint16_t chunk_palette = 0x2019, chunk_user_data = 0x2020, chunk_layer = 0x2004, chunk_cel = 0x2005,
                   chunk_tags = 0x2018, chunk_slice = 0x2022;
constexpr uint32_t user_data_text = 1;

// Writes one chunk: its size and type, then what `body` writes.
template <typename Body>
void chunk(ase_writer &w, uint16_t type, Body body) {
  // An offset, not a pointer, as the body's writes can move the buffer. The size counts its own 4
  // bytes and the type's 2: a body of 10 bytes gives 16.
  const size_t at = w.size();
  w.dword(0);
  w.word(type);
  body();
  w.patch_dword(at, static_cast<uint32_t>(w.size() - at));
}

// Readers attach user data to the chunk before it, so call this straight after the chunk the text
// belongs to.
void user_data(ase_writer &w, const std::string &text, int *chunks) {
  chunk(w, chunk_user_data, [&] {
    w.dword(user_data_text);
    w.string(text);
  });
  ++*chunks;
}

bool fits_word(size_t n) { return n <= std::numeric_limits<uint16_t>::max(); }

// One zlib stream reused for cel after cel: a fresh one costs more than a
// small cel's compression.
class compressor {
 public:
  // A failed init is kept in ok_: compress then returns false and the destructor skips deflateEnd.
  explicit compressor(int level) { ok_ = deflateInit(&z_, level) == Z_OK; }
  ~compressor() {
    if (ok_) deflateEnd(&z_);
  }
  // A copy would share zlib's internal state and end it twice.
  compressor(const compressor &) = delete;
  compressor &operator=(const compressor &) = delete;

  bool compress(const std::vector<uint8_t> &raw, std::vector<uint8_t> *out) {
    // The reset keeps the level and the allocated memory but starts a new stream, so nothing of
    // the previous cel enters this one's bytes.
    if (!ok_ || deflateReset(&z_) != Z_OK) return false;
    // Room for the worst case, so that one deflate call with Z_FINISH reaches Z_STREAM_END; the
    // unused rest is cut off below.
    out->resize(deflateBound(&z_, static_cast<uLong>(raw.size())));
    z_.next_in = const_cast<Bytef *>(raw.data());
    z_.avail_in = static_cast<uInt>(raw.size());
    z_.next_out = out->data();
    z_.avail_out = static_cast<uInt>(out->size());
    if (deflate(&z_, Z_FINISH) != Z_STREAM_END) return false;
    out->resize(out->size() - z_.avail_out);
    return true;
  }

 private:
  z_stream z_{};
  bool ok_ = false;
};

// Every compressed cel's data, by frame and cel, made on worker threads (each
// cel on its own, so the bytes do not depend on how many). False when zlib fails.
bool compress_cels(const ase_document &doc, int level, std::vector<std::vector<std::vector<uint8_t>>> *out) {
  // Every slot exists before a thread starts, so workers fill separate vectors without a lock.
  // Slots of cels that are not compressed stay empty.
  out->assign(doc.frames.size(), {});
  for (size_t f = 0; f < doc.frames.size(); ++f) (*out)[f].resize(doc.frames[f].cels.size());
  // One thread for every 256 KiB of cels, up to 8 and the machine's cores.
  uint64_t bytes = 0;
  for (const ase_frame &f : doc.frames)
    for (const ase_cel &c : f.cels) bytes += c.pixels.size();
  // 600 KiB of pixels give 600 / 256 + 1 = 3 workers on a machine with 4 cores.
  // hardware_concurrency may return 0, which the outer max turns into 1.
  const unsigned workers = static_cast<unsigned>(std::max<uint64_t>(
      1, std::min<uint64_t>({bytes / (uint64_t{256} << 10) + 1, std::thread::hardware_concurrency(), 8})));
  std::atomic<size_t> next{0};
  std::atomic<bool> ok{true};
  // Each worker has its own zlib stream and takes whole frames from the shared counter. `ok` is
  // tested before a frame is taken, so after a failure the others stop at their next frame.
  auto work = [&] {
    compressor z(level);
    for (size_t f; ok && (f = next++) < doc.frames.size();)
      for (size_t c = 0; c < doc.frames[f].cels.size(); ++c)
        if (doc.frames[f].cels[c].type == ASE_CEL_COMPRESSED && !z.compress(doc.frames[f].cels[c].pixels, &(*out)[f][c]))
          ok = false;
  };
  std::vector<std::thread> threads;
  try {
    // Starts at 1 because the calling thread is a worker too.
    for (unsigned i = 1; i < workers; ++i) threads.emplace_back(work);
  } catch (const std::system_error &) {
    // fewer threads: this one does the rest
  }
  work();
  // The joins come before `ok` is returned and the caller reads *out; a thread destroyed unjoined
  // would end the program.
  for (std::thread &t : threads) t.join();
  return ok;
}

// True when every text fits the format's 16-bit length. The lambda answers the other way round:
// true means too long, with *error set.
bool check_strings(const ase_document &doc, std::string *error) {
  auto long_text = [&](const std::string &s, const std::string &what) {
    if (fits_word(s.size())) return false;
    *error = what + ": a text of " + std::to_string(s.size()) + " bytes, the format holds at most 65535";
    return true;
  };
  if (long_text(doc.text, "the sprite's user data")) return false;
  for (const ase_layer &l : doc.layers)
    if (long_text(l.name, "a layer name")) return false;
  for (const ase_tag &t : doc.tags)
    if (long_text(t.name, "a tag name") || long_text(t.text, "tag " + t.name + "'s user data")) return false;
  for (const ase_slice &s : doc.slices)
    if (long_text(s.name, "a slice name")) return false;
  for (size_t f = 0; f < doc.frames.size(); ++f)
    for (const ase_cel &c : doc.frames[f].cels)
      if (long_text(c.text, "frame " + std::to_string(f) + ", a cel's user data")) return false;
  return true;
}

}  // namespace

// The magic follows the 4-byte file size, low byte first, so 6 bytes are needed to look at it.
bool ase_has_magic(const uint8_t *data, size_t size) {
  return size >= 6 && data[4] == (ASE_MAGIC & 0xFF) && data[5] == (ASE_MAGIC >> 8);
}

bool ase_write_document(const ase_document &doc, int level, std::vector<uint8_t> *out, std::string *error) {
  if (doc.frames.empty() || !fits_word(doc.frames.size())) {
    *error = std::to_string(doc.frames.size()) + " frames: the format holds 1 to 65535";
    return false;
  }
  if (!fits_word(doc.tags.size()) || doc.palette.size() > 65536) {
    *error = "more tags or colours than the format counts";
    return false;
  }
  if (!check_strings(doc, error)) return false;
  out->clear();
  ase_writer w(out);
  w.dword(0);  // the file's size, once known
  w.word(ASE_MAGIC);
  w.word(static_cast<uint16_t>(doc.frames.size()));
  w.word(doc.width);
  w.word(doc.height);
  w.word(doc.depth);
  w.dword(doc.flags);
  w.word(doc.speed);
  w.dword(0);
  w.dword(0);
  w.byte(doc.transparent_index);
  w.zeros(3);
  // A 16-bit count cannot hold 65536, which goes out as 0; 256 colours go out as 256.
  w.word(static_cast<uint16_t>(doc.palette.size() >= 65536 ? 0 : doc.palette.size()));
  w.byte(1);  // pixel ratio 1:1
  w.byte(1);
  w.zeros(4 + 4);  // no grid
  w.zeros(84);

  std::vector<std::vector<std::vector<uint8_t>>> packed;
  if (!compress_cels(doc, level, &packed)) {
    *error = "zlib could not compress the cels";
    return false;
  }
  for (size_t f = 0; f < doc.frames.size(); ++f) {
    const ase_frame &frame = doc.frames[f];
    const size_t frame_at = w.size();
    w.dword(0);
    w.word(ASE_FRAME_MAGIC);
    // The old 16-bit chunk count sits here; the 32-bit one comes 6 bytes later, after this word,
    // the duration and two zero bytes.
    const size_t count_at = w.size();
    w.word(0);
    w.word(frame.duration);
    w.zeros(2);
    w.dword(0);
    int chunks = 0;
    if (f == 0) {
      if (doc.has_palette) {
        chunk(w, chunk_palette, [&] {
          w.dword(static_cast<uint32_t>(doc.palette.size()));
          w.dword(0);
          w.dword(static_cast<uint32_t>(doc.palette.size()) - 1);
          w.zeros(8);
          for (const ase_rgba &c : doc.palette) {
            w.word(0);
            w.byte(c.r);
            w.byte(c.g);
            w.byte(c.b);
            w.byte(c.a);
          }
        });
        ++chunks;
        // Directly after the palette chunk, which is how readers know the text for the sprite's
        // own.
        if (doc.has_text) user_data(w, doc.text, &chunks);
      }
      // Cels refer to a layer by its index in this order.
      for (const ase_layer &l : doc.layers) {
        chunk(w, chunk_layer, [&] {
          w.word(l.flags);
          w.word(l.type);
          w.word(l.child_level);
          w.word(0);
          w.word(0);
          w.word(l.blend_mode);
          w.byte(l.opacity);
          w.zeros(3);
          w.string(l.name);
        });
        ++chunks;
      }
      if (!doc.tags.empty()) {
        chunk(w, chunk_tags, [&] {
          w.word(static_cast<uint16_t>(doc.tags.size()));
          w.zeros(8);
          for (const ase_tag &t : doc.tags) {
            w.word(t.from);
            w.word(t.to);
            w.byte(t.direction);
            w.word(t.repeat);
            w.zeros(6);
            w.zeros(3);  // the old colour field
            w.byte(0);
            w.string(t.name);
          }
        });
        ++chunks;
        // One user data chunk a tag, in the tags' order: an empty one for a tag without text.
        for (const ase_tag &t : doc.tags) {
          chunk(w, chunk_user_data, [&] {
            w.dword(t.has_text ? user_data_text : 0);
            if (t.has_text) w.string(t.text);
          });
          ++chunks;
        }
      }
      for (const ase_slice &s : doc.slices) {
        chunk(w, chunk_slice, [&] {
          w.dword(static_cast<uint32_t>(s.keys.size()));
          w.dword(s.flags);
          w.dword(0);
          w.string(s.name);
          for (const ase_slice_key &k : s.keys) {
            w.dword(k.frame);
            w.long32(k.x);
            w.long32(k.y);
            w.dword(k.width);
            w.dword(k.height);
            // The flag tells readers how long a key is: 20 bytes without a pivot, 28 with one.
            if (s.flags & ASE_SLICE_PIVOT) {
              w.long32(k.pivot_x);
              w.long32(k.pivot_y);
            }
          }
        });
        ++chunks;
      }
    }
    // The index i also finds the cel's data in packed[f], so both must follow the order of
    // frame.cels.
    for (size_t i = 0; i < frame.cels.size(); ++i) {
      const ase_cel &c = frame.cels[i];
      chunk(w, chunk_cel, [&] {
        w.word(c.layer);
        w.short16(c.x);
        w.short16(c.y);
        w.byte(c.opacity);
        w.word(c.type);
        w.short16(c.z_index);
        w.zeros(5);
        // A linked cel holds only the number of the frame whose cel it repeats, with no size or
        // pixels.
        if (c.type == ASE_CEL_LINKED) {
          w.word(c.link);
        } else {
          w.word(c.width);
          w.word(c.height);
          if (c.type == ASE_CEL_COMPRESSED)
            w.bytes(packed[f][i].data(), packed[f][i].size());
          else
            w.bytes(c.pixels.data(), c.pixels.size());
        }
      });
      ++chunks;
      if (c.has_text) user_data(w, c.text, &chunks);
    }
    // With 70000 chunks the old field holds 65535 and the 32-bit field the true count.
    w.patch_word(count_at, static_cast<uint16_t>(chunks < 0xFFFF ? chunks : 0xFFFF));
    w.patch_dword(count_at + 6, static_cast<uint32_t>(chunks));
    w.patch_dword(frame_at, static_cast<uint32_t>(w.size() - frame_at));
  }
  // One check at the end covers the chunk and frame sizes too, as none of them can be larger than
  // the whole file.
  if (out->size() > std::numeric_limits<uint32_t>::max()) {
    *error = "the file would pass the 4 GiB that its size field holds";
    return false;
  }
  w.patch_dword(0, static_cast<uint32_t>(out->size()));
  return true;
}
