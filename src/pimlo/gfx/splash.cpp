// The start-up splash: the embedded logo sheet, the frame loop with its own
// presenting, pacing and event pump (the core's, through __above), and the
// glyph drawer. No globals: the game's draw state is only lent to each
// frame's drawing, and what else the splash changes is put back by a guard.
// The window module plays it (_postnewwin) in a window made while no other
// exists.
#include "pimlo/gfx/splash.h"

#include <algorithm>
#include <string>
#include <vector>

#include "pimlo/base/guard.h"
#include "pimlo/base/math.h"
#include "pimlo/base/quit.h"
#include "pimlo/base/time.h"
#include "pimlo/gfx/drawing.h"
#include "pimlo/gfx/gfx.h"
#include "pimlo/gfx/present.h"
#include "pimlo/gfx/sprite.h"
#include "pimlo/gfx/state.h"
#include "pimlo/gfx/text.h"
#include "pimlo/gfx/window.h"

namespace pimlo {

namespace {

// The logo: six glyphs of 16 x 24 pixels side by side, of which rows 0 to 16
// are drawn; 0 empty, 1 outline, 2 and 3 the body's two shades. Made by
// tools/boot_sheet.py.
const char* const __sheet =
    "h96:"
    "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
    "001111111111100000011111111111000011111000111110001111100000000000001111111110000000000111000000"
    "001333333332110000013333333321000013321101133210001332100000000000011333333211000000000121000000"
    "001333222233211000012223332221000013332111333210001332100000000000113322222321100000001121100000"
    "001332111123321000011113321111000013332213233210001332100000000000133211111332100000001332100000"
    "001332100113321000000013321000000013321232133210001332100000000000133210001332100000011332110000"
    "001332100113321000000013321000000013321121133210001332100000000000133210001332100011113333211110"
    "001332111133321000000013321000000013321111133210001332100000000000133210001332100012333333333210"
    "001333333333211000000013321000000013321000133210001332100000000000133210001332100011223333322110"
    "001333222222110000000013321000000013321000133210001332100000000000133210001332100001112333211100"
    "001332111111100000000013321000000013321000133210001332100000000000133210001332100000011332110000"
    "001332100000000000000013321000000013321000133210001332100000000000133210001332100000001232100000"
    "001332100000000000011113321111000013321000133210001332111111110000123211111332100000001121100000"
    "001332100000000000013333333321000013321000133210001333333333210000112333333321100000000121000000"
    "001222100000000000012222222221000012221000122210001222222222210000011222222211000000000111000000"
    "001111100000000000011111111111000011111000111110001111111111110000001111111110000000000000000000"
    "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
    "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
    "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
    "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
    "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
    "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
    "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
    "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000";
const char* const __sheet_name = "__boot_sheet__";
// The wipe's fill patterns, each denser than the one before.
constexpr uint16_t __wipe[8] = {0xEFFF, 0xEFBF, 0xAFAF, 0xA5A5, 0x0505, 0x0104, 0x0004, 0x0000};
const char* const __made_with = "made with";

int32_t itrunc(double v) { return math::clamp32(math::trunc64(v)); }
// Capped at hi first, then raised to lo.
double clamp(double v, double lo, double hi) { return std::max(lo, std::min(v, hi)); }

// X of glyph i: 14 pixels apart, the last 4 further.
int32_t glyph_x(int32_t W, int i) { return W - 33 + 14 * i + (i == 5 ? 4 : 0); }

// The fill pattern and colours the splash's last drawing call left, which
// its next frame starts with (the first one with the game's).
struct pen_t {
  uint16_t fillp;
  bool opaque;
  uint8_t col0, col1;
};

// The splash's settings on the lent record: the window's screen, whole; the
// logo sheet; no camera; identity draw map with colour 0 the only
// transparent sprite colour (the window's display map, new, is identity
// already); the default font; and its own pen.
void set_up(const pen_t& pen) {
  gfx::target();
  gfx::spritesheet(__sheet_name);
  gfx::camera();
  for (int c = 0; c < 256; ++c) {
    gfx::pal(uint8_t(c), uint8_t(c), false);
    gfx::palt(uint8_t(c), c == 0);
  }
  gfx::font();
  gfx::fillp(pen.fillp, !pen.opaque);
  gfx::color(pen.col0, pen.col1);
}

void draw_frame(double T, int32_t W, int32_t H) {
  // Outlines: the glyphs in white, shifted a pixel each way.
  gfx::pal(1, 33, false);
  gfx::pal(2, 0, false);
  gfx::pal(3, 0, false);
  for (int i = 0; i < 6; ++i) {
    int32_t x = glyph_x(W, i);
    uint32_t n = uint32_t(2 * i);
    gfx::spr(n, x - 9, H - 8, 2, 3, false, false);
    gfx::spr(n, x - 7, H - 8, 2, 3, false, false);
    gfx::spr(n, x - 8, H - 9, 2, 3, false, false);
    gfx::spr(n, x - 8, H - 7, 2, 3, false, false);
  }
  for (uint8_t c = 1; c <= 3; ++c) gfx::pal(c, c, false);

  // The words fade in from 2 s: black, then up the palette to white. A game
  // that deleted the default font has no font to write them with.
  if (__state->font) {
    uint16_t c = uint16_t(itrunc(clamp((T - 2) * 160, 0, 33)));
    gfx::print(__made_with, W - (gfx::strwidth(__made_with) >> 1), H - 24, c);
  }

  // A black band over the outlines, its left edge moving right from 1.7 s.
  gfx::rectfill(itrunc(W - 45 + (T - 1.7) * 192), H - 10, W + 96, H + 10, 0);

  // The glyphs fly in one after another, large, and settle.
  for (int i = 0; i < 6; ++i) {
    double h = T - 0.1 * i;
    double m = i < 5 ? 0.5 : 0.6;
    if (h < m) {
      if (i == 5) break;
      continue;
    }
    double d = h - m;
    double v = 0;
    if (d < 1) {
      double s = 1.831 * math::sin(d * 0.25);
      v = (1.5 * math::sqr(s) + 7) * s + (-2.58 - 5.8 * math::sqr(s));
    }
    double a = (0.05 * i + 0.125) * math::sgn(double(i & 1) - 0.5);
    double X = (W - 33 + 14 * i) + math::cos(a) * 64 * v + (i == 5 ? 4 : 0);
    double Y = H - math::sin(a) * 64 * v;
    double size = d < 0.6 ? 1 + 4 * std::max(-v, 0.0) : 1;
    _spr(i, X, Y, size, i == 5);
  }

  // From 3 s eight bands of denser patterns sweep across and leave black.
  if (T > 3) {
    double p = (T - 3) * 256;
    for (int j = 0; j < 8; ++j) {
      gfx::fillp(__wipe[j], true);
      gfx::rectfill(W - 48, H - 26, itrunc(W - 48 + clamp(p - 16 * j, 0, 96)), H + 26, 0);
    }
  }
}

}  // namespace

void _spr(int n, double x, double y, double s, bool drop) {
  gfx::fillp(0x5050, false);
  double T = time::t();
  bool dropping = drop && T < 2;
  double k = (1.5 - T) * 0.75 + 1;
  for (int r = 0; r <= 16; ++r) {
    for (int j = -8; j <= 7; ++j) {
      uint8_t p = gfx::sget(uint32_t(16 * n + 8 + j), uint32_t(r));
      if (p == 0) continue;
      double X = j * s + x;
      double Y = dropping ? (y - 1) - math::sin(1 - math::sqr(k)) * (r - 7) * s : (r - 8) * s + y;
      uint16_t word = 0;  // outline blocks are black
      if (p != 1) {
        // A band of neighbouring colours moving across the glyphs, shifting
        // towards white after 0.6 s; shade 2 sits 16 indices lower.
        double q = 2 * X + Y;
        double u = q * 0.015625 + 4 * T;
        double g = T < 0.6 ? 0 : 3 * clamp(std::min(math::sqr(T - 0.6), 1.0) + math::twv(q * 0.0078125 - T), 0, 1);
        int64_t e = math::trunc64(math::flr(g) * 8 + 16) - (p == 2 ? 16 : 0) + 1;
        int64_t high = std::clamp<int64_t>(e + math::trunc64(u) % 8, 0, 33);
        int64_t low = std::clamp<int64_t>(e + math::trunc64(u - 0.5) % 8, 0, 33);
        word = uint16_t(high << 8 | low);
      }
      gfx::rectfill(itrunc(X), itrunc(Y), itrunc(X + s - 1), itrunc(Y + s - 1), word);
    }
  }
}

void boot_anim() {
  // What the splash changes outside the draw state and puts back on every way
  // out: the palette, the sheet's surface (unless a script replaced it
  // meanwhile) and the clock (restarted, with 16 ms frames).
  gfx::surface_t* sheet = nullptr;
  on_exit_t restore([palette = gfx::palette(), &sheet] {
    gfx::palette(palette);
    if (sheet && gfx::_getsrf(__sheet_name) == sheet) gfx::delsrf(__sheet_name);
    time::reset_time();
  });
  gfx::newsrf(__sheet, __sheet_name, -1);
  sheet = gfx::_getsrf(__sheet_name);
  if (!sheet) return;  // no room for it, reported
  gfx::palette(gfx::__default_palette, 34);
  time::reset_time();
  pen_t pen{__state->fillp, __state->fillp_opaque, __state->col0, __state->col1};
  while (time::t() < 4) {
    {
      // The game's record is lent for the drawing only: between frames, when
      // events are pumped and scripts can run, and however the splash ends,
      // it holds the game's settings, kept valid by the engine's repairs.
      restore_t<state_t> lent(*__state);
      if (gfx::_getsrf(__sheet_name) != sheet) break;  // a script deleted the sheet
      set_up(pen);
      int32_t w = 0, h = 0;
      gfx::srfsize(&w, &h);
      gfx::cls(0);
      draw_frame(time::t(), int32_t(uint32_t(w) >> 1), int32_t(uint32_t(h) >> 1));
      pen = {__state->fillp, __state->fillp_opaque, __state->col0, __state->col1};
    }
    gfx::flip_all();
    time::update_time();
    gfx::__above.pump();
    if (input::quitting()) break;
  }
}

}  // namespace pimlo
