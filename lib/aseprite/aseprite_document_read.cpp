/*
 * Parses a byte span into an ase_document in one forward pass, then fills in the compressed cels
 * on worker threads. A reader over the frames hands each frame its own reader, and each chunk gets
 * one in turn, so fields left unread in a chunk do not shift the next. Order carries meaning: a
 * cel needs its layer chunk before it, and user data goes to the chunk it follows. Compressed cels
 * are queued with pointers into the caller's bytes and inflated after the last frame. The first
 * failure sets the message and ends the read, leaving the document partly filled.
 */
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>

#include "ase_bytes.h"
#include "aseprite_document.h"

namespace {

constexpr uint16_t chunk_old_palette = 0x0004, chunk_old_palette6 = 0x0011, chunk_layer = 0x2004,
                   chunk_cel = 0x2005, chunk_tags = 0x2018, chunk_palette = 0x2019, chunk_user_data = 0x2020,
                   chunk_slice = 0x2022;
// The sizes stored in the file count these headers too, so both are subtracted to get the length
// of what follows.
constexpr int chunk_header_bytes = 6, frame_header_bytes = 16;
// Deflate gives at most about 1032 bytes for one byte of its data.
constexpr size_t max_deflate_ratio = 1040;

// Inflates `in` into *pixels, which it must exactly fill. "" when it does,
// else what is wrong ("inflates past ..."); `size` is the cel's "W x H".
std::string inflate_cel(const uint8_t *in, size_t in_size, std::vector<uint8_t> *pixels, const std::string &size) {
  // The zeroed allocator fields make zlib use its default allocation.
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return ": zlib could not start";
  z.next_in = const_cast<Bytef *>(in);
  z.avail_in = static_cast<uInt>(in_size);
  uint8_t spare;
  // An empty vector may give a null pointer, which inflate refuses as a stream error, so a cel
  // without pixels points at the spare byte instead.
  z.next_out = pixels->empty() ? &spare : pixels->data();
  // Fits 32 bits: read_cel refuses a cel above ASE_MAX_CEL_BYTES, 2,146,435,072 bytes.
  z.avail_out = static_cast<uInt>(pixels->size());
  int status = inflate(&z, Z_FINISH);
  bool over = false;
  // With no room left, Z_BUF_ERROR cannot tell a stream that is too long from one whose end is
  // still unread. A second call with room for one byte settles it: if that byte gets used, there
  // was more data than pixels.
  if (status == Z_BUF_ERROR && z.avail_out == 0) {
    // Full: whether anything more comes out.
    z.next_out = &spare;
    z.avail_out = 1;
    status = inflate(&z, Z_FINISH);
    over = z.avail_out == 0;
  }
  const size_t got = pixels->size() - (over ? 0 : z.avail_out);
  // Released ahead of the returns below, so that none of them leaks zlib's state.
  inflateEnd(&z);
  const std::string bytes = std::to_string(pixels->size());
  if (over) return " inflates past the " + bytes + " bytes of its " + size + " pixels";
  if (status != Z_STREAM_END) {
    if (got == pixels->size() && status == Z_BUF_ERROR) return ": its zlib data is cut (the file is damaged)";
    return std::string(": its zlib data is ") + (status == Z_DATA_ERROR ? "damaged" : "cut") + " after " +
           std::to_string(got) + " of " + bytes + " bytes";
  }
  if (got != pixels->size())
    return " inflates to " + std::to_string(got) + " bytes, its " + size + " pixels are " + bytes;
  return "";
}

// Threads for `bytes` of cels: one for every 256 KiB, up to 8 and the machine's
// cores, so that a small file is not worth a thread.
unsigned worker_count(uint64_t bytes) {
  // The + 1 gives the remainder a thread and keeps zero bytes at one: 600 KiB gives 2 + 1 = 3.
  const uint64_t wanted = bytes / (uint64_t{256} << 10) + 1;
  // hardware_concurrency() may return 0 when the count is unknown; the outer max turns that into
  // 1.
  return static_cast<unsigned>(std::max<uint64_t>(1, std::min<uint64_t>({wanted, std::thread::hardware_concurrency(), 8})));
}

// A compressed cel whose data is inflated once the file is parsed.
struct inflate_job {
  // Indexes, not pointers: the frame and cel vectors still grow while the file is parsed, and
  // growth would leave pointers dangling.
  size_t frame, cel;
  // Points into the caller's file bytes, which are not copied.
  const uint8_t *data;
  size_t size;
  // Taken while parsing, because place_ has moved on by the time the job runs.
  std::string place, cel_size;
  // Written by the one thread that took the job and read after the join; empty means that the cel
  // inflated.
  std::string problem;
};

// What the next user data chunk belongs to.
enum class owner { none, sprite, cel, tags };

// Good for one file: the byte total, the job list and the old palette are never reset between
// reads.
class document_reader {
 public:
  document_reader(ase_document *doc, std::string *error) : doc_(doc), error_(error) {}

  bool read(const uint8_t *data, size_t size) {
    ase_reader r(data, size);
    // With 128 bytes present none of the header reads below can fail, which is why ok() is not
    // asked there.
    if (size < ASE_HEADER_BYTES) return fail("a file of " + std::to_string(size) + " bytes, shorter than the header");
    const uint32_t file_size = r.dword();
    if (r.word() != ASE_MAGIC) return fail("not an .aseprite file (no magic number 0xA5E0)");
    if (file_size > size)
      return fail("the file is cut: its header gives " + std::to_string(file_size) + " bytes, " +
                  std::to_string(size) + " are there");
    const uint16_t frames = r.word();
    doc_->width = r.word();
    doc_->height = r.word();
    doc_->depth = r.word();
    doc_->flags = r.dword();
    doc_->speed = r.word();
    r.skip(8);
    doc_->transparent_index = r.byte();
    // 29 bytes are read or skipped by now, so this ends exactly at byte 128.
    r.skip(ASE_HEADER_BYTES - 29);
    if (doc_->depth == ASE_DEPTH_GREY) return fail("a sprite of 16-bit grey; kovrast packs indexed or RGB sprites");
    if (doc_->depth != ASE_DEPTH_INDEXED && doc_->depth != ASE_DEPTH_RGBA)
      return fail("a colour depth of " + std::to_string(doc_->depth) + " bits, not one of 8, 16 and 32");
    if (frames == 0) return fail("no frames");
    if (doc_->width == 0 || doc_->height == 0)
      return fail("a canvas of " + std::to_string(doc_->width) + " x " + std::to_string(doc_->height) + " pixels");
    // 1 or 4, as the other depths were refused above. It must be set before the frames are read,
    // since read_cel sizes its pixels by it.
    bytes_per_pixel_ = doc_->depth / 8;
    ase_reader rest(r.here(), file_size - ASE_HEADER_BYTES);
    for (uint16_t f = 0; f < frames; ++f)
      if (!read_frame(rest, f)) return false;
    // Runs once the frames are complete, so the vectors that the workers index no longer move.
    if (!inflate_all()) return false;
    // A new palette chunk in any frame wins over the old ones, whichever comes first in the file.
    if (!has_new_palette_ && !old_palette_.empty()) {
      doc_->palette = old_palette_;
      doc_->has_palette = true;
    }
    return true;
  }

 private:
  bool fail(const std::string &what) {
    *error_ = what;
    return false;
  }
  // Prefixes the place that read_frame keeps current, as in "frame 3, chunk 2: ...".
  bool fail_at(const std::string &what) { return fail(place_ + ": " + what); }

  // Every compressed cel inflated, on worker threads (each on its own); of
  // several that fail, the first in the file is told.
  bool inflate_all() {
    const unsigned workers = worker_count(static_cast<uint64_t>(total_));
    std::atomic<size_t> next{0};
    auto work = [&] {
      // The atomic increment gives each index to a single thread, and an index past the end stops
      // it. Jobs write to different cels and different problem strings, so no lock is needed.
      for (size_t j; (j = next++) < jobs_.size();) {
        inflate_job &job = jobs_[j];
        job.problem = inflate_cel(job.data, job.size, &doc_->frames[job.frame].cels[job.cel].pixels, job.cel_size);
      }
    };
    std::vector<std::thread> threads;
    try {
      // Starts at 1 because the calling thread works too: 3 jobs and 8 workers start 2 threads.
      for (unsigned i = 1; i < workers && i < jobs_.size(); ++i) threads.emplace_back(work);
    } catch (const std::system_error &) {
      // fewer threads: this one does the rest
    }
    work();
    // Must come before the problems are read, and before the vector goes: destroying a thread that
    // is still joinable ends the program.
    for (std::thread &t : threads) t.join();
    // Jobs stand in file order, so the message does not depend on which thread finished first.
    for (const inflate_job &job : jobs_)
      if (!job.problem.empty()) return fail(job.place + job.problem);
    return true;
  }

  bool read_frame(ase_reader &r, int f) {
    place_ = "frame " + std::to_string(f);
    if (r.left() < frame_header_bytes) return fail_at("the file is cut inside the frame header");
    const uint32_t bytes = r.dword();
    if (r.word() != ASE_FRAME_MAGIC) return fail_at("no frame magic number 0xF1FA: the file is damaged");
    const uint16_t old_count = r.word();
    ase_frame frame;
    frame.duration = r.word();
    r.skip(2);
    const uint32_t new_count = r.dword();
    // The lower bound is tested first, because the unsigned subtraction would wrap for a size
    // below 16.
    if (bytes < frame_header_bytes || bytes - frame_header_bytes > r.left())
      return fail_at("the frame's size of " + std::to_string(bytes) + " bytes passes the end of the file");
    // The 32-bit count takes precedence; zero there means that the older 16-bit field holds the
    // count.
    const uint32_t count = new_count != 0 ? new_count : old_count;
    ase_reader body(r.here(), bytes - frame_header_bytes);
    // Moves to the next frame by the declared size, whatever the chunks in this one use up.
    r.skip(bytes - frame_header_bytes);
    // Added before its chunks are read, because read_cel and read_user_data work on frames.back().
    doc_->frames.push_back(std::move(frame));
    // Keeps user data at the start of a frame from reaching back to the previous frame; with
    // owner::cel left over, cels.back() would be called on an empty list.
    owner_ = owner::none;
    for (uint32_t c = 0; c < count; ++c) {
      place_ = "frame " + std::to_string(f) + ", chunk " + std::to_string(c);
      if (body.left() < chunk_header_bytes) return fail_at("the frame ends before its chunks do");
      const uint32_t size = body.dword();
      const uint16_t type = body.word();
      if (size < chunk_header_bytes || size - chunk_header_bytes > body.left())
        return fail_at("a chunk size of " + std::to_string(size) + " bytes passes the end of its frame");
      ase_reader chunk(body.here(), size - chunk_header_bytes);
      body.skip(size - chunk_header_bytes);
      if (!read_chunk(type, chunk, f)) return false;
    }
    return true;
  }

  bool read_chunk(uint16_t type, ase_reader &r, int f) {
    const owner before = owner_;
    // Any chunk but user data ends the previous ownership. User data after a layer, a slice or a
    // skipped chunk therefore finds no owner and is dropped.
    if (type != chunk_user_data) owner_ = owner::none;
    switch (type) {
      case chunk_old_palette:
      case chunk_old_palette6:
        owner_ = owner::sprite;
        return read_old_palette(r, type == chunk_old_palette6);
      case chunk_palette:
        owner_ = owner::sprite;
        return read_palette(r);
      case chunk_layer:
        return read_layer(r);
      case chunk_cel:
        owner_ = owner::cel;
        return read_cel(r, f);
      case chunk_tags:
        owner_ = owner::tags;
        // Taken before read_tags appends: with 2 tags held and 3 in this chunk, the next three
        // user data chunks go to tags 2, 3 and 4.
        next_tag_ = doc_->tags.size();
        return read_tags(r);
      case chunk_slice:
        return read_slice(r);
      case chunk_user_data:
        owner_ = before;
        return read_user_data(r);
      default:
        return true;  // of no use to kovrast: stepped over
    }
  }

  // True means failure, with the message already set. A failed reader stays failed and gives
  // zeros, so one call covers all the reads before it.
  bool cut(const ase_reader &r, const std::string &what) {
    if (r.ok()) return false;
    fail_at(what + ": the chunk ends inside it (the file is damaged)");
    return true;
  }

  bool read_old_palette(ase_reader &r, bool six_bits) {
    // Starts from the colours so far, so that a later chunk changes just the entries it names.
    std::vector<ase_rgba> colours = old_palette_;
    const uint16_t packets = r.word();
    size_t index = 0;
    for (uint16_t p = 0; p < packets && r.ok(); ++p) {
      // The skip counts from where the last packet ended: skip 2 with 3 colours, then skip 1 with
      // 1 colour, sets 2, 3, 4 and 6.
      index += r.byte();
      size_t n = r.byte();
      // A count byte of 0 stands for 256, which a byte cannot hold.
      if (n == 0) n = 256;
      for (size_t i = 0; i < n && r.ok(); ++i, ++index) {
        ase_rgba c;
        c.r = r.byte(), c.g = r.byte(), c.b = r.byte();
        // Stretches 0 to 63 over 0 to 255: 63 gives 255, and 32 gives 129, rounded down.
        if (six_bits) c.r = static_cast<uint8_t>(c.r * 255 / 63), c.g = static_cast<uint8_t>(c.g * 255 / 63),
                      c.b = static_cast<uint8_t>(c.b * 255 / 63);
        if (index >= 256) return fail_at("an old palette chunk past 256 colours");
        // Entries skipped over become opaque black, the default of ase_rgba.
        if (colours.size() <= index) colours.resize(index + 1);
        colours[index] = c;
      }
    }
    if (cut(r, "the old palette chunk")) return false;
    old_palette_ = colours;
    return true;
  }

  bool read_palette(ase_reader &r) {
    const uint32_t size = r.dword(), first = r.dword(), last = r.dword();
    r.skip(8);
    if (cut(r, "the palette chunk")) return false;
    if (size > 65536 || first > last || last >= size)
      return fail_at("a palette of " + std::to_string(size) + " colours that sets " + std::to_string(first) +
                     " to " + std::to_string(last));
    // Entries outside first to last keep their earlier colours, so a later chunk can change part
    // of the palette.
    doc_->palette.resize(size);
    for (uint32_t i = first; i <= last; ++i) {
      const uint16_t flags = r.word();
      ase_rgba &c = doc_->palette[i];
      c.r = r.byte(), c.g = r.byte(), c.b = r.byte(), c.a = r.byte();
      // The name is dropped but must be read, since its length decides where the next entry
      // starts.
      if (flags & 1) r.string();
      if (cut(r, "the palette chunk")) return false;
    }
    doc_->has_palette = true;
    has_new_palette_ = true;
    return true;
  }

  bool read_layer(ase_reader &r) {
    ase_layer l;
    l.flags = r.word();
    l.type = r.word();
    l.child_level = r.word();
    r.skip(4);
    l.blend_mode = r.word();
    l.opacity = r.byte();
    r.skip(3);
    l.name = r.string();
    if (cut(r, "the layer chunk")) return false;
    if (l.type == ASE_LAYER_TILEMAP)
      return fail_at("layer " + std::to_string(doc_->layers.size()) + " (\"" + l.name +
                     "\") is a tilemap layer; kovrast packs image layers");
    if (l.type != ASE_LAYER_IMAGE && l.type != ASE_LAYER_GROUP)
      return fail_at("layer " + std::to_string(doc_->layers.size()) + " (\"" + l.name + "\") is of type " +
                     std::to_string(l.type) + ", neither an image layer nor a group");
    // The chunk carries no index: a layer's position here is the number that cels refer to, and
    // groups take up a number too.
    doc_->layers.push_back(std::move(l));
    return true;
  }

  bool read_cel(ase_reader &r, int f) {
    ase_cel c;
    c.layer = r.word();
    c.x = r.short16();
    c.y = r.short16();
    c.opacity = r.byte();
    c.type = r.word();
    c.z_index = r.short16();
    r.skip(5);
    if (cut(r, "the cel chunk")) return false;
    const std::string what = "the cel of layer " + std::to_string(c.layer);
    if (c.layer >= doc_->layers.size()) return fail_at(what + ": there is no such layer (the file is damaged)");
    switch (c.type) {
      case ASE_CEL_LINKED:
        c.link = r.word();
        if (cut(r, what)) return false;
        // Links that point strictly backwards cannot form a loop; a cel in frame 3 may link to
        // frames 0 to 2, and one in frame 0 to none.
        if (c.link >= f) return fail_at(what + " links to frame " + std::to_string(c.link) + ", not an earlier one");
        break;
      case ASE_CEL_RAW:
      case ASE_CEL_COMPRESSED: {
        c.width = r.word();
        c.height = r.word();
        if (cut(r, what)) return false;
        int64_t bytes;
        if (!cel_bytes(c.width, c.height, &bytes)) return fail_at(what + " of " + size_text(c) + " pixels holds more than the " +
                         std::to_string(ASE_MAX_CEL_BYTES) + " bytes of cels that are read");
        // Added and tested before the pixels are allocated, so an excessive total is refused
        // without claiming its memory.
        total_ += bytes;
        if (total_ > ASE_MAX_CEL_BYTES)
          return fail_at(what + ": the file's cels would hold more than " + std::to_string(ASE_MAX_CEL_BYTES) +
                         " bytes");
        c.pixels.resize(static_cast<size_t>(bytes));
        if (c.type == ASE_CEL_RAW) {
          const uint8_t *p = r.span(c.pixels.size());
          if (!p) return fail_at(what + ": the chunk ends inside its " + size_text(c) + " pixels");
          std::copy(p, p + c.pixels.size(), c.pixels.begin());
        } else {
          const size_t n = r.left();
          // Cheap test for a size that the data cannot reach: 10 bytes allow at most 10 * 1040 +
          // 1024 = 11,424, so a 64 x 64 RGBA cel of 16,384 bytes is refused. What passes is still
          // measured by inflate_cel.
          if (c.pixels.size() > n * max_deflate_ratio + 1024)
            return fail_at(what + ": " + std::to_string(n) + " bytes of zlib data cannot inflate to its " +
                           size_text(c) + " pixels (the file is damaged)");
          // The cel index is the position that the push_back after the switch will give this cel,
          // so nothing may be added to the frame in between.
          jobs_.push_back({doc_->frames.size() - 1, doc_->frames.back().cels.size(), r.span(n), n,
                           place_ + ": " + what, size_text(c), ""});
        }
        break;
      }
      case ASE_CEL_TILEMAP:
        return fail_at(what + " is a tilemap; kovrast packs image cels");
      default:
        return fail_at(what + " is of type " + std::to_string(c.type) + ", not one of 0 to 3");
    }
    doc_->frames.back().cels.push_back(std::move(c));
    return true;
  }

  // The 64-bit parameters widen the sides before they are multiplied: 65,535 x 65,535 at 4 bytes
  // is 17,179,344,900, past 32 bits.
  bool cel_bytes(int64_t w, int64_t h, int64_t *bytes) const {
    *bytes = w * h * bytes_per_pixel_;
    return *bytes <= ASE_MAX_CEL_BYTES;
  }
  static std::string size_text(const ase_cel &c) {
    return std::to_string(c.width) + " x " + std::to_string(c.height);
  }

  bool read_tags(ase_reader &r) {
    const uint16_t count = r.word();
    r.skip(8);
    for (uint16_t i = 0; i < count; ++i) {
      ase_tag t;
      t.from = r.word();
      t.to = r.word();
      t.direction = r.byte();
      t.repeat = r.word();
      r.skip(6 + 3 + 1);
      t.name = r.string();
      // Tested for each tag, so a count larger than the chunk holds stops at the first incomplete
      // one.
      if (cut(r, "the tags chunk")) return false;
      doc_->tags.push_back(std::move(t));
    }
    return true;
  }

  bool read_slice(ase_reader &r) {
    ase_slice s;
    const uint32_t keys = r.dword();
    s.flags = r.dword();
    r.skip(4);
    s.name = r.string();
    // The count is not used to reserve memory. A key takes at least 20 bytes, so a false count
    // ends at the check below.
    for (uint32_t k = 0; k < keys; ++k) {
      ase_slice_key key;
      key.frame = r.dword();
      key.x = r.long32();
      key.y = r.long32();
      key.width = r.dword();
      key.height = r.dword();
      // The slice's flags set the layout of all its keys: 20 bytes, plus 16 that are stepped over
      // here, plus 8 for a pivot.
      if (s.flags & 1) r.skip(16);
      if (s.flags & ASE_SLICE_PIVOT) key.pivot_x = r.long32(), key.pivot_y = r.long32();
      if (cut(r, "the slice chunk")) return false;
      s.keys.push_back(key);
    }
    doc_->slices.push_back(std::move(s));
    return true;
  }

  // Only the text is kept; a colour and properties after it are of no use here.
  bool read_user_data(ase_reader &r) {
    const uint32_t flags = r.dword();
    std::string text;
    if (flags & 1) text = r.string();
    if (cut(r, "the user data chunk")) return false;
    const bool has = (flags & 1) != 0;
    switch (owner_) {
      case owner::sprite:
        doc_->has_text = has, doc_->text = std::move(text);
        owner_ = owner::none;
        break;
      case owner::cel: {
        // Exists whenever the owner is a cel: that owner is set in this same frame, and a cel that
        // fails to read ends the whole read.
        ase_cel &c = doc_->frames.back().cels.back();
        c.has_text = has, c.text = std::move(text);
        // A second user data chunk in a row has no owner, so it cannot overwrite this text.
        owner_ = owner::none;
        break;
      }
      case owner::tags:
        // Ownership stays with the tags, one chunk for each in order. A chunk without text still
        // advances, which keeps the later ones aligned; those past the last tag are ignored.
        if (next_tag_ < doc_->tags.size()) {
          ase_tag &t = doc_->tags[next_tag_++];
          t.has_text = has, t.text = std::move(text);
        }
        break;
      case owner::none:
        break;
    }
    return true;
  }

  ase_document *doc_;
  std::string *error_;
  std::string place_;
  int bytes_per_pixel_ = 1;
  // Decoded bytes of the raw and compressed cels so far; held to ASE_MAX_CEL_BYTES, and later used
  // to choose the number of threads.
  int64_t total_ = 0;
  owner owner_ = owner::none;
  size_t next_tag_ = 0;
  bool has_new_palette_ = false;
  // Kept apart from the document until the end, when it is known whether a new palette chunk came.
  std::vector<ase_rgba> old_palette_;
  std::vector<inflate_job> jobs_;
};

}  // namespace

// The bytes need to last just for the call, as pixels and text are copied or inflated out of them.
// The document is cleared first, and *error is written on failure alone.
bool ase_read_document(const uint8_t *data, size_t size, ase_document *doc, std::string *error) {
  *doc = ase_document();
  document_reader reader(doc, error);
  return reader.read(data, size);
}
