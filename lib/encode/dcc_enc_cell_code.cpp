// Coding of one cell's colours and pixels.
//
// Mask (pixel_mask, 4 bits, read only when the buffer cell already has an
// entry): bit k set means that val[k] is given anew, clear that it keeps the
// previous entry's val[k]. On the first visit of a buffer cell every bit is set.
//
// New colours, read one after the other for the nb_pix set bits, either as
// raw bytes (raw_pixel, 8 bits each, chosen by an encoding_type bit of 1) or
// as increments over the colour read before (pixel_code_and_displacment,
// groups of 4 bits added up while a group is 15). A colour equal to the one
// before it (0 before the first) ends the list. The colours read go to the set
// bits from the lowest bit upward in reverse order of reading; set bits left
// over get 0. So, taking the set bits from the highest down, the new colours
// are: some leading 0s (left over), then the list as read. Increments can only
// make a rising list; raw bytes any list without two equal neighbours.
//
// Pixel codes (second half of pixel_code_and_displacment, read after every
// increment of the direction): none when val[0] = val[1] (the cell is filled
// with val[0]); otherwise 1 bit per pixel when val[1] = val[2] (codes 0 and 1
// for val[0], val[1]); otherwise 2 bits per pixel (val[code]).
#include "dcc_enc_cell_code.h"

#include <algorithm>

namespace {

// Set bits of a 4-bit value: which of a cell's (at most four) colours a set holds.
inline int dcc_enc_bit_count(unsigned v) {
  constexpr int8_t count[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};
  return count[v & 15];
}

struct colour_set {
  uint8_t c[4];
  int n = 0;
  bool has(uint8_t v) const { return std::find(c, c + n, v) != c + n; }
};

// The value list for `val` given the mask; false when no list gives it.
// Fills mask, nb_pix, stored, nb_stored, raw and returns the value bits.
bool value_bits(const uint8_t val[4], const uint8_t *prev, bool encoding_streams,
                dcc_enc_cell_code *code, uint64_t *bits) {
  unsigned mask = 15;
  if (prev != nullptr) {
    mask = 0;
    for (int k = 0; k < 4; ++k)
      if (val[k] != prev[k]) mask |= 1u << k;
  }
  uint8_t q[4];  // new colours from the highest set bit down
  int m = 0;
  for (int k = 3; k >= 0; --k)
    if (mask & (1u << k)) q[m++] = val[k];
  int z = 0;
  while (z < m && q[z] == 0) ++z;
  const uint8_t *s = q + z;
  int n = m - z;
  bool ended = n < m;

  code->mask = mask;
  code->nb_pix = m;
  code->nb_stored = n;
  std::copy(s, s + n, code->stored);
  if (m == 0) {
    code->raw = false;
    *bits = 0;
    return true;
  }

  bool rising = true, no_repeat = true;
  uint64_t increment_bits = ended ? 4 : 0;
  for (int i = 0; i < n; ++i) {
    int before = i == 0 ? 0 : s[i - 1];
    if (s[i] <= before) rising = false;
    if (s[i] == before) no_repeat = false;
    if (s[i] > before) increment_bits += 4 * static_cast<uint64_t>((s[i] - before) / 15 + 1);
  }
  uint64_t raw_bits = 8 * static_cast<uint64_t>(n + (ended ? 1 : 0));
  bool raw_ok = encoding_streams && no_repeat;
  if (!rising && !raw_ok) return false;
  code->raw = !rising || (raw_ok && raw_bits < increment_bits);
  *bits = (code->raw ? raw_bits : increment_bits) + (encoding_streams ? 1 : 0);
  return true;
}

// The search tries every choice of val[0..3] among a few options per
// position (the previous entry's colour, the cell's colours, 0), in a fixed
// order, and keeps the first of the cheapest. Which of the cell's colours an
// option is, and which of them a partial choice already holds, are bit sets,
// so that the tests of a choice are a few bit operations.
struct search {
  const dcc_enc_cell_input *in;
  colour_set colours;
  unsigned all_colours = 0;  // bit j: colours.c[j]
  uint8_t options[4][6];
  uint8_t option_colour[4][6];  // the bit of the cell colour that the option is, or 0
  int nb_options[4];
  uint8_t val[4];
  unsigned held[5] = {0, 0, 0, 0, 0};  // held[k]: the cell colours among val[0..k-1]
  uint64_t area;
  bool found = false;
  dcc_enc_cell_code best;

  // Bits per pixel code that val draws the cell with, known once val[0..2]
  // are: none when val[0] = val[1] (the cell is filled with val[0]), else 1
  // when val[1] = val[2] (codes for val[0] and val[1]), else 2.
  int pixel_code_bits() const { return val[0] == val[1] ? 0 : val[1] == val[2] ? 1 : 2; }

  // Whether the colours that those codes reach are every colour of the cell.
  bool draws_every_colour(int bits) const {
    return (all_colours & ~held[bits == 0 ? 1 : bits == 1 ? 2 : 4]) == 0;
  }

  void consider(int bits, uint64_t code_cost) {
    if (!draws_every_colour(bits)) return;
    dcc_enc_cell_code code;
    uint64_t cost;
    if (!value_bits(val, in->prev, in->encoding_streams, &code, &cost)) return;
    cost += code_cost;
    if (found && cost >= best.cost) return;
    std::copy(val, val + 4, code.val);
    code.code_bits = bits;
    code.cost = cost;
    best = code;
    found = true;
  }

  // The least that any choice beginning with val[0..k-1] costs. Pixel codes:
  // none while val[0] may equal val[1], one bit a pixel at least once they
  // differ, exactly known once val[2] is. Values: nothing while every colour
  // so far is the previous entry's; otherwise at least one new colour is read,
  // which takes 4 bits or more (an increment group; a raw byte takes 8), and
  // its encoding bit where the streams exist.
  uint64_t least_cost(int k, bool changed) const {
    uint64_t cost = 0;
    if (k >= 3)
      cost = area * static_cast<uint64_t>(pixel_code_bits());
    else if (k == 2 && val[0] != val[1])
      cost = area;
    if (changed) cost += DCC_INCREMENT_BITS + (in->encoding_streams ? 1 : 0);
    return cost;
  }

  // Tries every choice of val[k..3], in order. A choice is passed over when
  // its positions left cannot take the cell colours not yet held, or when it
  // cannot cost less than the best one found; neither can change the result.
  // `changed`: a colour of val[0..k-1] is not the previous entry's.
  void walk(int k, bool changed) {
    if (found && least_cost(k, changed) >= best.cost) return;
    int bits = 0;
    uint64_t code_cost = 0;
    if (k == 3) {
      // Codes that val[3] does not take part in must draw every colour already.
      bits = pixel_code_bits();
      code_cost = area * static_cast<uint64_t>(bits);
      if (bits < 2 && !draws_every_colour(bits)) return;
    }
    for (int i = 0; i < nb_options[k]; ++i) {
      val[k] = options[k][i];
      held[k + 1] = held[k] | option_colour[k][i];
      if (dcc_enc_bit_count(all_colours & ~held[k + 1]) > 3 - k) continue;
      const bool now_changed = changed || in->prev == nullptr || val[k] != in->prev[k];
      if (k == 3)
        consider(bits, code_cost);
      else
        walk(k + 1, now_changed);
    }
  }
};

void add_option(uint8_t *options, int *n, uint8_t v) {
  if (std::find(options, options + *n, v) == options + *n) options[(*n)++] = v;
}


// The cell's colours in the order met, up to four; the number of them, which
// may be more.
int cell_colours(const dcc_enc_cell_input &in, colour_set *colours) {
  const uint64_t area = static_cast<uint64_t>(in.w) * static_cast<uint64_t>(in.h);
  bool seen[256] = {};
  int count = 0;
  for (uint64_t i = 0; i < area; ++i) {
    uint8_t v = in.pixels[i];
    if (seen[v]) continue;
    seen[v] = true;
    if (count < 4) colours->c[count] = v;
    ++count;
  }
  colours->n = count < 4 ? count : 4;
  return count;
}

bool choose_for_colours(const dcc_enc_cell_input &in, const colour_set &colours, dcc_enc_cell_code *out) {
  search s;
  s.in = &in;
  s.area = static_cast<uint64_t>(in.w) * static_cast<uint64_t>(in.h);
  s.colours = colours;
  const int count = colours.n;
  // Each colour is best kept from the previous entry, taken from the cell, or
  // 0, the one value that an early end of the list gives for free.
  s.all_colours = (1u << count) - 1;
  for (int k = 0; k < 4; ++k) {
    s.nb_options[k] = 0;
    if (in.prev != nullptr) add_option(s.options[k], &s.nb_options[k], in.prev[k]);
    for (int j = 0; j < count; ++j) add_option(s.options[k], &s.nb_options[k], s.colours.c[j]);
    add_option(s.options[k], &s.nb_options[k], 0);
    for (int i = 0; i < s.nb_options[k]; ++i) {
      s.option_colour[k][i] = 0;
      for (int j = 0; j < count; ++j)
        if (s.options[k][i] == s.colours.c[j]) s.option_colour[k][i] = static_cast<uint8_t>(1u << j);
    }
  }
  s.walk(0, false);
  // Colours sorted from the highest down always make a rising list, whatever
  // the previous entry, so some choice is always found.
  *out = s.best;
  return s.found;
}

}  // namespace

bool dcc_enc_choose_cell_code(const dcc_enc_cell_input &in, dcc_enc_cell_code *out, int *nb_colours) {
  colour_set colours;
  const int count = cell_colours(in, &colours);
  if (nb_colours != nullptr) *nb_colours = count;
  if (count > 4) return false;
  return choose_for_colours(in, colours, out);
}

void dcc_enc_write_cell_values(const dcc_enc_cell_code &code, bool encoding_streams,
                               dcc_bit_writer *encoding_type, dcc_bit_writer *raw_pixel,
                               dcc_bit_writer *increments) {
  if (code.nb_pix == 0) return;
  if (encoding_streams) encoding_type->put(code.raw ? 1u : 0u, 1);
  bool ended = code.nb_stored < code.nb_pix;
  if (code.raw) {
    for (int i = 0; i < code.nb_stored; ++i) raw_pixel->put_byte(code.stored[i]);
    if (ended) raw_pixel->put_byte(code.nb_stored == 0 ? 0 : code.stored[code.nb_stored - 1]);
    return;
  }
  int before = 0;
  for (int i = 0; i < code.nb_stored; ++i) {
    int d = code.stored[i] - before;
    constexpr int go_on = static_cast<int>(DCC_INCREMENT_GO_ON);
    for (; d >= go_on; d -= go_on) increments->put(DCC_INCREMENT_GO_ON, DCC_INCREMENT_BITS);
    increments->put(static_cast<uint32_t>(d), DCC_INCREMENT_BITS);
    before = code.stored[i];
  }
  if (ended) increments->put(0, DCC_INCREMENT_BITS);
}

void dcc_enc_write_pixel_codes(const dcc_enc_cell_code &code, const dcc_enc_cell_input &in,
                               dcc_bit_writer *out) {
  if (code.code_bits == 0) return;
  uint64_t area = static_cast<uint64_t>(in.w) * static_cast<uint64_t>(in.h);
  for (uint64_t i = 0; i < area; ++i) {
    uint8_t p = in.pixels[i];
    uint32_t v = 0;
    while (code.val[v] != p) ++v;
    out->put(v, code.code_bits);
  }
}
