// Makes the bundled example: a little figure walking on the spot, seen from
// four sides (south, west, north, east), twelve frames each, written as
// walker.dcc by the project's own writer, and the palette act1.dat that it is
// drawn with, of the project's own design.
//
// Usage: kovrast_make_example [output folder]   (default: the working directory)
//
// The palette: 32 ramps of 8 shades, dark to light, index = ramp x 8 + shade;
// ramp 0 is grey, so index 0 is black, the background. act1.dat stores each
// entry as blue, green, red.
//
// The frames are drawn part by part (shadow, limbs, body, head) into a canvas,
// outlined, and cut to the box of their visible pixels, so the frames change
// size and place as the legs swing and the body bobs. A DCC cell holds at most
// four colours; where the drawing has more in one cell of the direction's
// grid, the least used ones are mapped to the nearest kept colour.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "dcc_encoder.h"
#include "dcc_geometry.h"

namespace {

constexpr int canvas_w = 48, canvas_h = 64;
constexpr int anchor_x = 24, anchor_y = 58;  // the point between the feet
constexpr int nb_frames = 12;
constexpr double pi = 3.14159265358979323846;

struct rgb {
  int r, g, b;
};

// Ramps: grey, then hues; each entry the colour of the ramp's lightest shade.
const rgb ramp_tops[32] = {
    {255, 255, 255}, {255, 214, 170}, {236, 64, 56},   {255, 150, 40},  {255, 230, 70},  {130, 220, 70},
    {40, 170, 80},   {60, 210, 200},  {70, 140, 255},  {40, 60, 200},   {150, 90, 230},  {230, 100, 200},
    {170, 110, 60},  {120, 80, 50},   {200, 200, 170}, {120, 150, 120}, {150, 170, 200}, {255, 120, 120},
    {255, 190, 120}, {255, 250, 160}, {190, 255, 160}, {160, 255, 220}, {160, 210, 255}, {200, 170, 255},
    {255, 170, 230}, {140, 130, 120}, {100, 120, 150}, {90, 140, 90},   {160, 60, 60},   {60, 90, 60},
    {80, 80, 120},   {200, 160, 100}};

rgb palette_colour(int index) {
  const rgb &top = ramp_tops[index / 8];
  int shade = index % 8;  // 0 darkest (black for the grey ramp's first), 7 the ramp's colour
  double k = shade / 7.0;
  return {static_cast<int>(top.r * k), static_cast<int>(top.g * k), static_cast<int>(top.b * k)};
}

int colour(int ramp, int shade) { return ramp * 8 + shade; }

// The figure's colours.
const int outline = colour(26, 4);
const int shadow = colour(0, 3);
const int skin = colour(1, 6), skin_dark = colour(1, 4);
const int hair = colour(13, 4);
const int shirt = colour(8, 6), shirt_dark = colour(9, 5);
const int trousers = colour(12, 4), trousers_dark = colour(13, 3);
const int shoes = colour(0, 2);
const int eyes = colour(0, 1);

struct canvas {
  std::vector<uint8_t> px = std::vector<uint8_t>(canvas_w * canvas_h, 0);
  void set(int x, int y, int c) {
    if (x >= 0 && x < canvas_w && y >= 0 && y < canvas_h) px[y * canvas_w + x] = static_cast<uint8_t>(c);
  }
  int get(int x, int y) const {
    return x >= 0 && x < canvas_w && y >= 0 && y < canvas_h ? px[y * canvas_w + x] : 0;
  }
  void ellipse(double cx, double cy, double rx, double ry, int c, int c_dark) {
    for (int y = static_cast<int>(cy - ry) - 1; y <= cy + ry + 1; ++y)
      for (int x = static_cast<int>(cx - rx) - 1; x <= cx + rx + 1; ++x) {
        double u = (x + 0.5 - cx) / rx, v = (y + 0.5 - cy) / ry;
        if (u * u + v * v <= 1.0) set(x, y, u > 0.35 ? c_dark : c);
      }
  }
  void rect(double x0, double y0, double x1, double y1, int c, int c_dark) {
    for (int y = static_cast<int>(std::floor(y0)); y < y1; ++y)
      for (int x = static_cast<int>(std::floor(x0)); x < x1; ++x) set(x, y, x >= x0 + (x1 - x0) * 0.65 ? c_dark : c);
  }
  // A limb: a thick segment from (x0, y0) to (x1, y1).
  void limb(double x0, double y0, double x1, double y1, double radius, int c) {
    int xa = static_cast<int>(std::min(x0, x1) - radius) - 1, xb = static_cast<int>(std::max(x0, x1) + radius) + 1;
    int ya = static_cast<int>(std::min(y0, y1) - radius) - 1, yb = static_cast<int>(std::max(y0, y1) + radius) + 1;
    double dx = x1 - x0, dy = y1 - y0, len2 = dx * dx + dy * dy;
    for (int y = ya; y <= yb; ++y)
      for (int x = xa; x <= xb; ++x) {
        double px0 = x + 0.5 - x0, py0 = y + 0.5 - y0;
        double t = len2 > 0 ? std::max(0.0, std::min(1.0, (px0 * dx + py0 * dy) / len2)) : 0;
        double ex = px0 - t * dx, ey = py0 - t * dy;
        if (ex * ex + ey * ey <= radius * radius) set(x, y, c);
      }
  }
  // Every background pixel next to the figure becomes the outline (the
  // shadow is left without one).
  void outline_figure() {
    std::vector<uint8_t> out = px;
    for (int y = 0; y < canvas_h; ++y)
      for (int x = 0; x < canvas_w; ++x) {
        if (get(x, y) != 0 && get(x, y) != shadow) continue;
        const int n[4] = {get(x - 1, y), get(x + 1, y), get(x, y - 1), get(x, y + 1)};
        for (int v : n)
          if (v != 0 && v != shadow && v != outline) out[y * canvas_w + x] = static_cast<uint8_t>(outline);
      }
    px = out;
  }
};

enum facing { south, west, north, east };

// One frame of the walk: phase from 0 to 1 over the cycle.
canvas draw_walker(facing side, double phase) {
  canvas c;
  const double t = 2 * pi * phase;
  const double swing = std::sin(t);
  const double bob = -std::round(std::fabs(std::sin(t)) * 2.0);  // up at the passing poses
  const double hip_y = anchor_y - 17 + bob, shoulder_y = hip_y - 15, head_y = shoulder_y - 7;
  const double cx = anchor_x;

  c.ellipse(cx, anchor_y + 0.5, 9, 2.5, shadow, shadow);
  if (side == east || side == west) {
    // Profile, facing east; west is drawn mirrored afterwards.
    const double leg = 16, arm = 12, a = 0.5 * swing;
    // Far limbs first, in the darker shades.
    c.limb(cx, shoulder_y + 1, cx - arm * std::sin(a), shoulder_y + 1 + arm * std::cos(a), 2.0, shirt_dark);
    c.limb(cx, hip_y, cx - leg * std::sin(a), hip_y + leg * std::cos(a), 2.4, trousers_dark);
    c.limb(cx - leg * std::sin(a) - 0.5, hip_y + leg * std::cos(a), cx - leg * std::sin(a) + 2.5,
           hip_y + leg * std::cos(a), 1.6, shoes);
    c.limb(cx, hip_y, cx + leg * std::sin(a), hip_y + leg * std::cos(a), 2.4, trousers);
    c.limb(cx + leg * std::sin(a) - 0.5, hip_y + leg * std::cos(a), cx + leg * std::sin(a) + 2.5,
           hip_y + leg * std::cos(a), 1.6, shoes);
    c.rect(cx - 4, shoulder_y - 1, cx + 4, hip_y + 2, shirt, shirt_dark);
    c.ellipse(cx + 0.5, head_y, 5.5, 6, skin, skin_dark);
    c.ellipse(cx - 1.0, head_y - 2.5, 5, 3.8, hair, hair);
    c.set(static_cast<int>(cx + 6), static_cast<int>(head_y), skin);  // the nose
    c.set(static_cast<int>(cx + 3), static_cast<int>(head_y - 1), eyes);
    c.limb(cx, shoulder_y + 1, cx + arm * std::sin(a), shoulder_y + 1 + arm * std::cos(a), 2.0, shirt);
    c.limb(cx + arm * std::sin(a), shoulder_y + 1 + arm * std::cos(a), cx + arm * std::sin(a),
           shoulder_y + 1 + arm * std::cos(a), 1.8, skin);
  } else {
    // Facing the viewer (south) or turned away (north): the stepping leg and
    // the arm swinging towards the viewer look shorter.
    const double lift_l = std::max(0.0, swing) * 3, lift_r = std::max(0.0, -swing) * 3;
    const double leg = 16;
    c.limb(cx - 3.5, hip_y, cx - 3.5, hip_y + leg - lift_l, 2.6, trousers);
    c.limb(cx + 3.5, hip_y, cx + 3.5, hip_y + leg - lift_r, 2.6, trousers_dark);
    c.limb(cx - 3.5, hip_y + leg - lift_l, cx - 3.5, hip_y + leg - lift_l, 2.0, shoes);
    c.limb(cx + 3.5, hip_y + leg - lift_r, cx + 3.5, hip_y + leg - lift_r, 2.0, shoes);
    c.rect(cx - 7, shoulder_y - 1, cx + 7, hip_y + 2, shirt, shirt_dark);
    const double arm_l = 12 - lift_r * 0.8, arm_r = 12 - lift_l * 0.8;
    c.limb(cx - 8, shoulder_y + 1, cx - 9, shoulder_y + arm_l, 2.0, shirt);
    c.limb(cx + 8, shoulder_y + 1, cx + 9, shoulder_y + arm_r, 2.0, shirt_dark);
    c.limb(cx - 9, shoulder_y + arm_l, cx - 9, shoulder_y + arm_l, 1.8, skin);
    c.limb(cx + 9, shoulder_y + arm_r, cx + 9, shoulder_y + arm_r, 1.8, skin_dark);
    c.ellipse(cx, head_y, 6, 6.5, skin, skin_dark);
    if (side == north) {
      c.ellipse(cx, head_y - 0.5, 6, 6, hair, hair);
    } else {
      c.ellipse(cx, head_y - 3.5, 6, 3.2, hair, hair);
      c.set(static_cast<int>(cx - 3), static_cast<int>(head_y), eyes);
      c.set(static_cast<int>(cx + 2), static_cast<int>(head_y), eyes);
    }
  }
  c.outline_figure();
  if (side == west)
    for (int y = 0; y < canvas_h; ++y) std::reverse(c.px.begin() + y * canvas_w, c.px.begin() + (y + 1) * canvas_w);
  return c;
}

// The frame of the canvas: the box of its visible pixels, placed relative to
// the anchor, with yoffset naming the bottom row.
dcc_enc_frame cut_frame(const canvas &c) {
  int x0 = canvas_w, y0 = canvas_h, x1 = -1, y1 = -1;
  for (int y = 0; y < canvas_h; ++y)
    for (int x = 0; x < canvas_w; ++x)
      if (c.get(x, y) != 0) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
      }
  dcc_enc_frame f;
  f.width = static_cast<uint32_t>(x1 - x0 + 1);
  f.height = static_cast<uint32_t>(y1 - y0 + 1);
  f.xoffset = x0 - anchor_x;
  f.yoffset = y1 - anchor_y;
  f.bottom_up = 0;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) f.pixels.push_back(static_cast<uint8_t>(c.get(x, y)));
  return f;
}

int distance(int a, int b) {
  rgb p = palette_colour(a), q = palette_colour(b);
  return (p.r - q.r) * (p.r - q.r) + (p.g - q.g) * (p.g - q.g) + (p.b - q.b) * (p.b - q.b);
}

// Brings every cell of every frame, on the direction's grid, down to four
// colours: the background always stays, then the most used ones.
int limit_colours(dcc_enc_direction *dir) {
  std::vector<dcc_box_rec> boxes;
  dcc_box_rec box = dcc_box_union_start();
  for (const dcc_enc_frame &f : dir->frames) {
    boxes.push_back(dcc_frame_box(f));
    dcc_box_union_add(&box, boxes.back());
  }
  dcc_box_union_finish(&box);
  int changed = 0;
  for (size_t i = 0; i < dir->frames.size(); ++i) {
    dcc_enc_frame &f = dir->frames[i];
    const int dx = boxes[i].xmin - box.xmin, dy = boxes[i].ymin - box.ymin;
    const dcc_pieces rows = dcc_frame_pieces(dy, boxes[i].height), cols = dcc_frame_pieces(dx, boxes[i].width);
    int y0 = 0;
    for (int r = 0; r < rows.count; ++r) {
      const int h = rows.size_of(r);
      int x0 = 0;
      for (int c = 0; c < cols.count; ++c) {
        const int w = cols.size_of(c);
        int count[256] = {};
        for (int y = y0; y < y0 + h; ++y)
          for (int x = x0; x < x0 + w; ++x) ++count[f.pixels[static_cast<size_t>(y) * f.width + static_cast<size_t>(x)]];
        std::vector<int> used;
        for (int c = 0; c < 256; ++c)
          if (count[c] > 0) used.push_back(c);
        if (used.size() > 4) {
          std::stable_sort(used.begin(), used.end(), [&](int a, int b) {
            return (a == 0) != (b == 0) ? a == 0 : count[a] > count[b];
          });
          std::vector<int> keep(used.begin(), used.begin() + 4);
          for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x) {
              uint8_t &p = f.pixels[static_cast<size_t>(y) * f.width + static_cast<size_t>(x)];
              if (std::find(keep.begin(), keep.end(), p) != keep.end()) continue;
              int best = -1;
              for (int k : keep)
                if (k != 0 && (best < 0 || distance(p, k) < distance(p, best))) best = k;
              p = static_cast<uint8_t>(best);
              ++changed;
            }
        }
        x0 += w;
      }
      y0 += h;
    }
  }
  return changed;
}

bool write_file(const std::string &path, const std::vector<uint8_t> &bytes) {
  FILE *f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char **argv) {
  const std::string folder = argc > 1 ? std::string(argv[1]) + "/" : "";

  std::vector<uint8_t> palette;
  for (int i = 0; i < 256; ++i) {
    rgb c = palette_colour(i);
    palette.push_back(static_cast<uint8_t>(c.b));
    palette.push_back(static_cast<uint8_t>(c.g));
    palette.push_back(static_cast<uint8_t>(c.r));
  }

  dcc_enc_file file;
  const facing sides[4] = {south, west, north, east};
  int changed = 0;
  for (facing side : sides) {
    dcc_enc_direction dir;
    dir.smallest_flag = true;
    for (int f = 0; f < nb_frames; ++f) dir.frames.push_back(cut_frame(draw_walker(side, f / double(nb_frames))));
    changed += limit_colours(&dir);
    file.directions.push_back(dir);
  }

  std::vector<uint8_t> dcc;
  std::string error;
  if (!dcc_encode(file, &dcc, &error)) {
    std::fprintf(stderr, "kovrast_make_example: %s", error.c_str());
    return 1;
  }
  for (const auto &[name, bytes] : {std::pair{"walker.dcc", &dcc}, std::pair{"act1.dat", &palette}})
    if (!write_file(folder + name, *bytes)) {
      std::fprintf(stderr, "kovrast_make_example: cannot write %s%s\n", folder.c_str(), name);
      return 1;
    }
  std::printf("wrote %swalker.dcc (%zu bytes, 4 directions of %d frames; %d pixels recoloured to fit "
              "4 colours per cell) and %sact1.dat\n",
              folder.c_str(), dcc.size(), nb_frames, changed, folder.c_str());
  return 0;
}
