// Sprites: the per-state sheet and grid, `palt`, the sprite fill patterns, and
// the copies of cells and sheet rectangles (one to one, scaled, mirrored,
// rotated) onto the draw target. Module globals: the target's and the sheet's
// pixel pointers and widths and the way the pixel rule is applied, fetched
// once per drawing call (the way itself is kept in the draw state's cache
// until pal, palt or sfillp change it). Every loop runs over destination pixels inside the
// clip rectangle only, in 64-bit coordinates, and every double is
// range-checked before it becomes an index.
//
// The pixel rule (pattern bit, colour pair, palt, pal) is composed per source
// colour into the draw state's cache when those change, so that a pixel is
// one table lookup and a masked store; with no pattern, the identity map and
// at most one transparent colour, rows are copied 16 bytes at a time with a
// colour-key compare. drawing.h's __general puts every call back on the rule
// read straight from the state, which the tests hold the fast paths to.
#include "pimlo/gfx/sprite.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "pimlo/base/debug.h"
#include "pimlo/base/math.h"
#include "pimlo/gfx/drawing.h"
#include "pimlo/gfx/gfx.h"
#include "pimlo/gfx/state.h"

namespace pimlo::gfx {

namespace {

// How this call's pixels are drawn.
enum class rule_e : uint8_t {
  general,   // the rule read from the state's fields, pixel by pixel (never kept)
  copy,      // identity map, nothing transparent: rows copied
  key,       // identity map, one transparent colour: rows copied with a colour key
  map,       // no sprite pattern: the composed map
  patterns,  // the composed tables per pattern bit
};

uint8_t* __targ = nullptr;                       // first pixel of the draw target, this call
int64_t __targw = 0;                             // its width
const uint8_t* __sprs = nullptr;                 // first pixel of the sheet, this call
int64_t __sprsw = 0;                             // its width
rule_e __rule = rule_e::general;                 // how this call applies the pixel rule
uint8_t __key = 0;                               // the transparent colour of rule_e::key
const uint16_t* __map = nullptr;                 // the composed map of rule_e::map
const uint16_t (*__pat)[256] = nullptr;          // the composed tables of rule_e::patterns

constexpr const char* no_sheet = "Attempt to draw from inexistent spritesheet.";

// The warning of a call without a sheet, out of line: the text it builds
// stays off the callers' fast paths.
[[gnu::noinline, gnu::cold]] void _warn(const char* text) { debug::w_log(text); }

// --- the composed rule --------------------------------------------------------

void _compose(state_t& st) {
  draw_cache_t& d = st.cache;
  d.patterns = d.odd_pairs = d.remapped = d.clear = 0;
  d.clear_xor = 0;
  for (unsigned s = 0; s < 256; ++s) {
    const uint16_t pair = st.sfillp_col[s];
    d.odd_pairs = uint16_t(d.odd_pairs + (uint8_t(pair) != s));
    d.patterns = uint16_t(d.patterns + (st.sfillp[s] != 0));
    const uint16_t e = _rule(st, uint8_t(pair));
    d.spr_map[s] = e;
    _count(d, s, e, 1);
  }
  d.map_stale = false;
  d.pat_stale = true;
}

// The sixteen tables: the map, and for each colour with a pattern the rule
// of its pair's high byte at the pattern's set bits.
void _compose_patterns(state_t& st) {
  draw_cache_t& d = st.cache;
  for (auto& table : d.spr_pat) std::memcpy(table, d.spr_map, sizeof d.spr_map);
  for (unsigned s = 0; s < 256; ++s) {
    const uint16_t pattern = st.sfillp[s];
    if (!pattern) continue;
    const uint16_t e = _rule(st, uint8_t(st.sfillp_col[s] >> 8));
    for (unsigned b = 0; b < 16; ++b)
      if ((pattern >> b) & 1) d.spr_pat[b][s] = e;
  }
  d.pat_stale = false;
}

// Picks the way of applying the rule from the composed map, working out what
// is stale, and keeps it in the state's cache until pal, palt or sfillp
// change.
void _pick_rule(state_t& st) {
  draw_cache_t& d = st.cache;
  if (d.map_stale) _compose(st);
  rule_e rule = rule_e::map;
  if (d.patterns) {
    if (d.pat_stale) _compose_patterns(st);
    rule = rule_e::patterns;
  } else if (!d.remapped && d.clear <= 1) {
    rule = d.clear ? rule_e::key : rule_e::copy;
  }
  d.spr_rule = uint8_t(rule);
  d.spr_key = d.clear_xor;
}

// The kept rule is out of date.
inline void _stale_rule(draw_cache_t& d) { d.spr_rule = spr_rule_unpicked; }
static_assert(uint8_t(rule_e::general) == spr_rule_unpicked, "a record's unpicked rule is the per-pixel way");

// The clip rectangle cut to the target, with the pointers fetched.
struct clip_t {
  int64_t x0 = 0, x1 = -1, y0 = 0, y1 = -1;
  bool empty() const { return x0 > x1 || y0 > y1; }
};

// Fetches target and sheet for one call and picks the way of applying the
// rule; false when there is nothing to draw into or from.
bool _begin(clip_t* c) {
  state_t& st = *__state;
  const surface_t* t = st.target;
  const surface_t* s = st.spritesheet;
  if (!t || !t->px || !*t->px || !s || !s->px || !*s->px) return false;
  __targ = *t->px;
  __targw = t->w;
  __sprs = *s->px;
  __sprsw = s->w;
  if (__general) {
    c->x0 = std::max<int64_t>(st.clip_x0, 0);
    c->x1 = std::min<int64_t>(st.clip_x1, int64_t(t->w) - 1);
    c->y0 = std::max<int64_t>(st.clip_y0, 0);
    c->y1 = std::min<int64_t>(st.clip_y1, int64_t(t->h) - 1);
    __rule = rule_e::general;
    return !c->empty();
  }
  draw_cache_t& d = st.cache;
  c->x0 = d.x0;
  c->x1 = d.x1;
  c->y0 = d.y0;
  c->y1 = d.y1;
  if (c->empty()) return false;
  if (d.spr_rule == uint8_t(rule_e::general)) _pick_rule(st);
  __rule = rule_e(d.spr_rule);
  __key = d.spr_key;
  __map = d.spr_map;
  __pat = d.spr_pat;
  // Rows are copied in blocks only when the sheet's pixels and the target's
  // are apart: drawing a sheet onto itself must read each pixel after the
  // writes before it, as the rule does pixel by pixel.
  if (__rule == rule_e::copy || __rule == rule_e::key) {
    const uintptr_t t0 = reinterpret_cast<uintptr_t>(__targ), s0 = reinterpret_cast<uintptr_t>(__sprs);
    const uint64_t tn = uint64_t(t->w) * t->h, sn = uint64_t(s->w) * s->h;
    if (t0 < s0 + sn && s0 < t0 + tn) __rule = rule_e::map;
  }
  return true;
}

// The sprite pixel rule: the source colour's pattern bit at the destination
// picks a colour of its pair, which is drawn through `pal` unless `palt`
// makes it transparent.
// Written without branches on the data: a transparent pixel stores its own
// byte again, which costs less than a mispredicted jump.
inline void _pixel(const state_t& st, uint8_t* row, int64_t x, unsigned shift, uint8_t s) {
  unsigned bit = (st.sfillp[s] >> (shift + (x & 3))) & 1;
  uint8_t c = uint8_t(st.sfillp_col[s] >> (bit << 3));
  uint8_t old = row[x];
  row[x] = st.palt[c] ? old : st.pal[c];
}

// A composed entry applied: the masked old byte and the written one.
inline uint8_t _apply(uint16_t e, uint8_t old) { return uint8_t(e) | (old & uint8_t(e >> 8)); }

// One pixel by this call's rule, for the scaled and rotated copies; `shift`
// is (y & 3) * 4 of the target row.
inline void _rule_pixel(uint8_t* row, int64_t x, unsigned shift, uint8_t s) {
  switch (__rule) {
    case rule_e::general:
      _pixel(*__state, row, x, shift, s);
      return;
    case rule_e::patterns:
      row[x] = _apply(__pat[shift + (x & 3)][s], row[x]);
      return;
    default:
      row[x] = _apply(__map[s], row[x]);
      return;
  }
}

// --- rows copied in blocks ------------------------------------------------------

// The source bytes in reverse order.
inline __m128i _reverse16(__m128i v) {
  v = _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 1, 2, 3));
  v = _mm_shufflelo_epi16(v, _MM_SHUFFLE(2, 3, 0, 1));
  v = _mm_shufflehi_epi16(v, _MM_SHUFFLE(2, 3, 0, 1));
  return _mm_or_si128(_mm_srli_epi16(v, 8), _mm_slli_epi16(v, 8));
}
inline __m128i _reverse8(__m128i v) {  // the low 8 bytes
  v = _mm_shufflelo_epi16(v, _MM_SHUFFLE(0, 1, 2, 3));
  return _mm_or_si128(_mm_srli_epi16(v, 8), _mm_slli_epi16(v, 8));
}

// Source bytes for target bytes k..k+15 (k..k+7): from p + k, or mirrored
// from p - k backwards.
template <bool mirrored>
inline __m128i _src16(const uint8_t* p, int64_t k) {
  if (mirrored) return _reverse16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p - k - 15)));
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
}
template <bool mirrored>
inline __m128i _src8(const uint8_t* p, int64_t k) {
  if (mirrored) return _reverse8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p - k - 7)));
  return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + k));
}

// The new target bytes: the source's, except where it holds the key.
template <bool keyed>
inline __m128i _blend(__m128i src, __m128i old, __m128i key) {
  if (!keyed) return src;
  const __m128i m = _mm_cmpeq_epi8(src, key);
  return _mm_or_si128(_mm_and_si128(m, old), _mm_andnot_si128(m, src));
}

// n target bytes at d from the source row at p (read backwards when
// mirrored), the key colour keeping the target's byte. Blocks of 16 (or 8)
// bytes, the last one overlapping the one before: writing a byte twice from
// the same source byte gives the same result, since source and target are
// apart.
template <bool keyed, bool mirrored>
[[gnu::always_inline]] inline void _row_blocks(uint8_t* d, const uint8_t* p, int64_t n, uint8_t key_colour) {
  const __m128i key = _mm_set1_epi8(char(key_colour));
  if (n >= 16) {
    auto block = [&](int64_t k) {
      const __m128i old = keyed ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + k)) : __m128i();
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + k), _blend<keyed>(_src16<mirrored>(p, k), old, key));
    };
    int64_t k = 0;
    for (; k + 16 <= n; k += 16) block(k);
    if (k < n) block(n - 16);
    return;
  }
  if (n >= 8) {
    auto block = [&](int64_t k) {
      const __m128i old = keyed ? _mm_loadl_epi64(reinterpret_cast<const __m128i*>(d + k)) : __m128i();
      _mm_storel_epi64(reinterpret_cast<__m128i*>(d + k), _blend<keyed>(_src8<mirrored>(p, k), old, key));
    };
    block(0);
    if (n > 8) block(n - 8);
    return;
  }
  for (int64_t k = 0; k < n; ++k) {
    const uint8_t s = mirrored ? p[-k] : p[k];
    d[k] = keyed && s == key_colour ? d[k] : s;
  }
}

// --- rows by the composed rule ------------------------------------------------------

// n target bytes at d from the source row at p (backwards when mirrored),
// through the composed map. Pixel by pixel in target order, each source byte
// read just before its target byte is written.
template <bool mirrored>
void _row_map(uint8_t* d, const uint8_t* p, int64_t n, const uint16_t* map) {
  for (int64_t k = 0; k < n; ++k) d[k] = _apply(map[mirrored ? p[-k] : p[k]], d[k]);
}

// The same through the tables of the target row's pattern bits: `row` holds
// the four tables of the row, x the target column of d[0].
template <bool mirrored>
void _row_patterns(uint8_t* d, const uint8_t* p, int64_t n, const uint16_t (*row)[256], int64_t x) {
  const uint16_t* t0 = row[x & 3];
  const uint16_t* t1 = row[(x + 1) & 3];
  const uint16_t* t2 = row[(x + 2) & 3];
  const uint16_t* t3 = row[(x + 3) & 3];
  int64_t k = 0;
  for (; k + 4 <= n; k += 4) {
    d[k] = _apply(t0[mirrored ? p[-k] : p[k]], d[k]);
    d[k + 1] = _apply(t1[mirrored ? p[-k - 1] : p[k + 1]], d[k + 1]);
    d[k + 2] = _apply(t2[mirrored ? p[-k - 2] : p[k + 2]], d[k + 2]);
    d[k + 3] = _apply(t3[mirrored ? p[-k - 3] : p[k + 3]], d[k + 3]);
  }
  const uint16_t* rest[3] = {t0, t1, t2};
  for (; k < n; ++k) d[k] = _apply(rest[k & 3][mirrored ? p[-k] : p[k]], d[k]);
}

// Rows y0..y1 of count pixels from target column x, by this call's rule: the
// first row's source pixels start at sheet offset `off` (read backwards when
// mirrored), each next row's `step` further. The rule is chosen once for all
// the rows.
template <bool mirrored>
void _rows(int64_t x, int64_t count, int64_t y0, int64_t y1, int64_t off, int64_t step) {
  auto target = [x](int64_t y) { return __targ + y * __targw + x; };
  switch (__rule) {
    case rule_e::copy:
      for (int64_t y = y0; y <= y1; ++y, off += step) _row_blocks<false, mirrored>(target(y), __sprs + off, count, 0);
      return;
    case rule_e::key: {
      const uint8_t key = __key;
      for (int64_t y = y0; y <= y1; ++y, off += step) _row_blocks<true, mirrored>(target(y), __sprs + off, count, key);
      return;
    }
    case rule_e::map: {
      const uint16_t* map = __map;
      for (int64_t y = y0; y <= y1; ++y, off += step) _row_map<mirrored>(target(y), __sprs + off, count, map);
      return;
    }
    case rule_e::patterns:
      for (int64_t y = y0; y <= y1; ++y, off += step) {
        _row_patterns<mirrored>(target(y), __sprs + off, count, __pat + unsigned(y & 3) * 4, x);
      }
      return;
    case rule_e::general: {
      const state_t& st = *__state;
      for (int64_t y = y0; y <= y1; ++y, off += step) {
        uint8_t* row = __targ + y * __targw;
        const uint8_t* p = __sprs + off;
        const unsigned shift = unsigned(y & 3) * 4;
        for (int64_t k = 0; k < count; ++k) _pixel(st, row, x + k, shift, mirrored ? p[-k] : p[k]);
      }
      return;
    }
  }
}

// Source rectangle [sx, sx + sw) x [sy, sy + sh) of the sheet drawn one to one
// at target (x, y), optionally mirrored; only destination pixels inside the
// clip are written, and clipping never shifts the image.
void _blit(const clip_t& c, int64_t sx, int64_t sy, int64_t sw, int64_t sh, int64_t x, int64_t y, bool flip_x,
           bool flip_y) {
  if (sw <= 0 || sh <= 0) return;
  int64_t xa = std::max(x, c.x0), xb = std::min(x + sw - 1, c.x1);
  int64_t ya = std::max(y, c.y0), yb = std::min(y + sh - 1, c.y1);
  if (xa > xb || ya > yb) return;
  const int64_t count = xb - xa + 1;
  // The source pixel shown at (xa, ya); the rows below step through the sheet.
  const int64_t src_x = flip_x ? sx + sw - 1 - (xa - x) : sx + (xa - x);
  const int64_t src_y = flip_y ? sy + sh - 1 - (ya - y) : sy + (ya - y);
  const int64_t off = src_y * __sprsw + src_x, step = flip_y ? -__sprsw : __sprsw;
  if (flip_x) _rows<true>(xa, count, ya, yb, off, step);
  else _rows<false>(xa, count, ya, yb, off, step);
}

void _sspr_t(const clip_t& c, int64_t sx, int64_t sy, int64_t sw, int64_t sh, int64_t x, int64_t y) {
  const surface_t* s = __state->spritesheet;
  int64_t x0 = std::max<int64_t>(sx, 0), y0 = std::max<int64_t>(sy, 0);
  int64_t x1 = std::min<int64_t>(sx + sw, s->w), y1 = std::min<int64_t>(sy + sh, s->h);
  if (x0 >= x1 || y0 >= y1) return;
  _blit(c, x0, y0, x1 - x0, y1 - y0, x - __state->cam_x + (x0 - sx), y - __state->cam_y + (y0 - sy), false, false);
}

// Scaled copy. Source positions start at start + skipped * step for the
// first destination pixel inside the clip and then advance by repeated
// addition, so clipped and unclipped copies agree on every pixel they share.
void _sspr_scaled_t(const clip_t& c, int64_t sx, int64_t sy, int64_t sw, int64_t sh, int64_t x, int64_t y, int64_t w,
                    int64_t h) {
  const state_t& st = *__state;
  const int64_t W = st.spritesheet->w, H = st.spritesheet->h;
  if (sw <= 0 || sh <= 0 || w == 0 || h == 0 || sx > W || sy > H || sx + sw <= 0 || sy + sh <= 0) return;
  x -= st.cam_x;
  y -= st.cam_y;
  if (sx < 0) {
    int64_t d = w * sx / sw;
    x -= d;
    w += d;
    sw = sx + sw;
    sx = 0;
  }
  if (sy < 0) {
    int64_t d = h * sy / sh;
    y -= d;
    h += d;
    sh = sy + sh;
    sy = 0;
  }
  if (sx + sw > W) {
    int64_t e = sx + sw - W;
    w -= w * e / sw;
    sw -= e;
  }
  if (sy + sh > H) {
    int64_t e = sy + sh - H;
    h -= h * e / sh;
    sh -= e;
  }
  // A cut can leave nothing to step over (a source starting at the sheet's
  // right edge, or a size truncated to 0).
  if (sw <= 0 || sh <= 0 || w == 0 || h == 0) return;
  double mx = std::fabs(double(sw) / double(w)), my = std::fabs(double(sh) / double(h));
  int64_t gx = w > 0 ? 1 : -1, gy = h > 0 ? 1 : -1;
  int64_t aw = w > 0 ? w : -w, ah = h > 0 ? h : -h;
  // Destination steps k whose column x + gx * k lies inside the clip.
  int64_t ka = gx > 0 ? std::max<int64_t>(0, c.x0 - x) : std::max<int64_t>(0, x - c.x1);
  int64_t kb = gx > 0 ? std::min<int64_t>(aw - 1, c.x1 - x) : std::min<int64_t>(aw - 1, x - c.x0);
  int64_t la = gy > 0 ? std::max<int64_t>(0, c.y0 - y) : std::max<int64_t>(0, y - c.y1);
  int64_t lb = gy > 0 ? std::min<int64_t>(ah - 1, c.y1 - y) : std::min<int64_t>(ah - 1, y - c.y0);
  if (ka > kb || la > lb) return;
  const double sx0 = double(sx) + double(ka) * mx;
  double v = double(sy) + double(la) * my;
  // Rounding must never step past the source rectangle's last pixel.
  const int64_t sx_last = sx + sw - 1, sy_last = sy + sh - 1;
  for (int64_t l = la; l <= lb; ++l, v += my) {
    int64_t ty = y + gy * l;
    const uint8_t* src = __sprs + std::min(int64_t(v), sy_last) * __sprsw;
    uint8_t* row = __targ + ty * __targw;
    unsigned shift = unsigned(ty & 3) * 4;
    double u = sx0;
    for (int64_t k = ka; k <= kb; ++k, u += mx) {
      int64_t tx = x + gx * k;
      _rule_pixel(row, tx, shift, src[std::min(int64_t(u), sx_last)]);
    }
  }
}

struct fpoint_t {
  double x, y;
};

// Rotated and scaled copy of the sheet rectangle at (sx, sy) of SW x SH
// (doubles) about the anchor, for a non-zero angle. The rows come from the
// rotated corners in three bands; each pixel is mapped back into the source
// and drawn only when it lands inside the rectangle.
void _rotated_t(const clip_t& c, int64_t sx, int64_t sy, double SW, double SH, int32_t x, int32_t y, double angle,
                double scale_x, double scale_y, double anchor_x, double anchor_y) {
  if (scale_x == 0.0 || scale_y == 0.0) return;
  if (!std::isfinite(scale_x) || !std::isfinite(scale_y) || !std::isfinite(anchor_x) || !std::isfinite(anchor_y) ||
      !std::isfinite(SW) || !std::isfinite(SH)) {
    return;
  }
  int64_t SWi, SHi;
  if (!math::to_coord(SW, &SWi) || !math::to_coord(SH, &SHi) || SWi <= 0 || SHi <= 0) return;
  const state_t& st = *__state;
  // Mapped pixels are read only inside the sheet, whatever the callers' sizes.
  SWi = std::min<int64_t>(SWi, int64_t(st.spritesheet->w) - sx);
  SHi = std::min<int64_t>(SHi, int64_t(st.spritesheet->h) - sy);
  if (SWi <= 0 || SHi <= 0) return;
  const double X0 = double(int64_t(x) - st.cam_x), Y0 = double(int64_t(y) - st.cam_y);
  const double C = math::cos(angle), S = math::sin(angle);
  auto corner = [&](double u, double v) {
    double du = (u - anchor_x) * scale_x, dv = (v - anchor_y) * scale_y;
    return fpoint_t{X0 - 0.5 + du * C - dv * S, Y0 - 0.5 + du * S + dv * C};
  };
  fpoint_t D = corner(0.5, SH), A = corner(SW, SH), B = corner(SW, 0.5), E = corner(0.5, 0.5);
  // The corners sorted by screen y into c1..c4, ties resolved as follows.
  fpoint_t p0 = D, p1 = A, q0 = B, q1 = E;
  if (A.y < D.y) std::swap(p0, p1);
  if (E.y < B.y) std::swap(q0, q1);
  if (p1.y > q0.y) {
    if (p0.y > q0.y) std::swap(p0, q0);
    if (p1.y > q1.y) std::swap(p1, q1);
    if (!(q0.y > p1.y)) std::swap(p1, q0);
  }
  fpoint_t c1 = p0, c2 = p1, c3 = q0, c4 = q1;
  if (c2.x == c3.x && c1.y == c2.y) std::swap(c3, c4);
  const bool c2_left = c3.x > c2.x;
  const double isx = 1.0 / scale_x, isy = 1.0 / scale_y;
  const double lim_u = double(SWi), lim_v = double(SHi);
  // A band: rows from r0 to r1 between the edge pair through c2 and the
  // other one. A row whose edge has no height (an exact quarter or half
  // turn puts two corners on one row) is skipped: the neighbouring band
  // covers it.
  auto band = [&](double r0d, double r1d, fpoint_t a0, fpoint_t a1, fpoint_t b0, fpoint_t b1) {
    int64_t r0, r1;
    if (!math::to_coord(r0d, &r0) || !math::to_coord(r1d, &r1)) return;
    r0 = std::max(r0, c.y0);
    r1 = std::min(r1, c.y1);
    if (a1.y == a0.y || b1.y == b0.y) return;
    for (int64_t r = r0; r <= r1; ++r) {
      double xa = a0.x + (a1.x - a0.x) / (a1.y - a0.y) * (double(r) - a0.y);
      double xb = b0.x + (b1.x - b0.x) / (b1.y - b0.y) * (double(r) - b0.y);
      double left = c2_left ? xa : xb, right = c2_left ? xb : xa;
      int64_t pa, pb;
      if (!math::to_coord(std::max(std::min(left + 0.5, 1.0e14), -1.0e14), &pa)) continue;
      if (!math::to_coord(std::max(std::min(right + 0.25, 1.0e14), -1.0e14), &pb)) continue;
      pa = std::max(pa, c.x0);
      pb = std::min(pb, c.x1);
      if (pa > pb) continue;
      uint8_t* row = __targ + r * __targw;
      unsigned shift = unsigned(r & 3) * 4;
      const double dy = double(r) + 0.5 - Y0;
      for (int64_t px = pa; px <= pb; ++px) {
        double dx = double(px) + 0.5 - X0;
        double u = (dx * C + dy * S) * isx + anchor_x + 0.25;
        double v = (-dx * S + dy * C) * isy + anchor_y + 0.25;
        if (!(u > -1.0 && u < lim_u && v > -1.0 && v < lim_v)) continue;
        int64_t U = int64_t(u), V = int64_t(v);
        _rule_pixel(row, px, shift, __sprs[(sy + V) * __sprsw + sx + U]);
      }
    }
  };
  band(c1.y + 0.5, c2.y - 0.5, c1, c2, c1, c3);
  band(c2.y + 0.5, c3.y, c2, c4, c1, c3);
  band(c3.y, c4.y, c2, c4, c3, c4);
}

}  // namespace

void _spr_line(int32_t x, int32_t count, int32_t y, int32_t sx, int32_t sy) {
  _rows<false>(x, count, y, y, int64_t(sy) * __sprsw + sx, 0);
}

void _spr_line_left(int32_t x, int32_t count, int32_t y, int32_t sx, int32_t sy) {
  _rows<true>(x, count, y, y, int64_t(sy) * __sprsw + sx, 0);
}

void spritesheet(const std::string& name) {
  surface_t* s = _getsrf(name);
  if (!s) {
    debug::r_log("Cannot set inexistent surface '" + name + "' as spritesheet.");
    return;
  }
  state_t& st = *__state;
  st.spritesheet = s;
  st.grid_cols = s->w / st.grid_w;
  st.grid_rows = s->h / st.grid_h;
  st.grid_count = st.grid_cols * st.grid_rows;
}

std::string spritesheet() { return __state->spritesheet ? __state->spritesheet->name : ""; }

void sprgrid(uint32_t w, uint32_t h) {
  if (w == 0 || h == 0) {
    debug::w_log("sprgrid(w,h) arguments cannot be 0.");
    return;
  }
  state_t& st = *__state;
  st.grid_w = w;
  st.grid_h = h;
  if (st.spritesheet) {
    st.grid_cols = st.spritesheet->w / w;
    st.grid_rows = st.spritesheet->h / h;
    st.grid_count = st.grid_cols * st.grid_rows;
  } else {
    st.grid_cols = st.grid_rows = st.grid_count = 0;
  }
}

void palt(uint8_t c, bool transparent) {
  __state->palt[c] = transparent ? 1 : 0;
  _spr_colour_changed(c);
}

void sfillp(uint8_t c, uint16_t pattern, uint16_t colours) {
  state_t& st = *__state;
  draw_cache_t& d = st.cache;
  if (!d.map_stale) {
    d.patterns = uint16_t(d.patterns - (st.sfillp[c] != 0) + (pattern != 0));
    d.odd_pairs = uint16_t(d.odd_pairs - (uint8_t(st.sfillp_col[c]) != c) + (uint8_t(colours) != c));
  }
  st.sfillp[c] = pattern;
  st.sfillp_col[c] = colours;
  d.pat_stale = true;
  _stale_rule(d);
  if (!d.map_stale) _recompose(st, c);
}

void sfillp() {
  for (int i = 0; i < 256; ++i) {
    __state->sfillp[i] = 0;
    __state->sfillp_col[i] = uint16_t(i);
  }
  __state->cache.map_stale = true;
  _stale_rule(__state->cache);
}

namespace {

// Cells n.. as a sheet rectangle w x h cells large, one to one. A sprite
// whose largest possible rectangle misses the cut clip is dropped before
// anything else is worked out: most sprites a game draws off screen end here.
// `most_w` and `most_h` are the rectangle's size before the sheet's edges cut
// it, at most the sheet's.
// The drawing part, for a valid cell n whose rectangle may reach the clip,
// at target position (tx, ty).
void _cells_blit(uint32_t n, int64_t tx, int64_t ty, int64_t most_w, int64_t most_h, bool flip_x, bool flip_y) {
  clip_t c;
  if (!_begin(&c)) return;
  const state_t& st = *__state;
  const int64_t W = st.spritesheet->w, H = st.spritesheet->h;
  const uint32_t col = n % st.grid_cols, row = n / st.grid_cols;
  const int64_t sx = int64_t(col) * st.grid_w, sy = int64_t(row) * st.grid_h;
  _blit(c, sx, sy, std::min(most_w, W - sx), std::min(most_h, H - sy), tx, ty, flip_x, flip_y);
}

void _cells(uint32_t n, int32_t x, int32_t y, int64_t most_w, int64_t most_h, bool flip_x, bool flip_y) {
  const state_t& st = *__state;
  if (n > st.grid_count || st.grid_cols == 0) return;
  const int64_t tx = int64_t(x) - st.cam_x, ty = int64_t(y) - st.cam_y;
  if (!__general) {
    const draw_cache_t& v = st.cache;
    if (tx > v.x1 || ty > v.y1 || tx + most_w <= v.x0 || ty + most_h <= v.y0) return;
  }
  _cells_blit(n, tx, ty, most_w, most_h, flip_x, flip_y);
}

}  // namespace

void spr(uint32_t n, int32_t x, int32_t y) {
  const state_t& st = *__state;
  const surface_t* s = st.spritesheet;
  if (!s) {
    _warn(no_sheet);
    return;
  }
  if (n > st.grid_count || st.grid_cols == 0) return;
  const int64_t w = std::min<int64_t>(st.grid_w, s->w), h = std::min<int64_t>(st.grid_h, s->h);
  // The commonest call of a frame, a sprite off screen, ends here.
  if (!__general) {
    const int64_t tx = int64_t(x) - st.cam_x, ty = int64_t(y) - st.cam_y;
    const draw_cache_t& v = st.cache;
    if (tx > v.x1 || ty > v.y1 || tx + w <= v.x0 || ty + h <= v.y0) return;
    _cells_blit(n, tx, ty, w, h, false, false);
    return;
  }
  _cells(n, x, y, w, h, false, false);
}

void spr(uint32_t n, int32_t x, int32_t y, double w, double h, bool flip_x, bool flip_y) {
  if (!__state->spritesheet) {
    debug::w_log("Attempting to draw from inexistant spritesheet.");
    return;
  }
  if (!(w > 0.0) || !(h > 0.0)) return;
  const state_t& st = *__state;
  const double W = st.spritesheet->w, H = st.spritesheet->h;
  const double fw = std::trunc(w * double(st.grid_w)), fh = std::trunc(h * double(st.grid_h));
  _cells(n, x, y, fw < W ? int64_t(fw) : int64_t(W), fh < H ? int64_t(fh) : int64_t(H), flip_x, flip_y);
}

void sspr(int32_t sx, int32_t sy, int32_t sw, int32_t sh, int32_t x, int32_t y) {
  if (!__state->spritesheet) {
    debug::w_log(no_sheet);
    return;
  }
  clip_t c;
  if (_begin(&c)) _sspr_t(c, sx, sy, sw, sh, x, y);
}

void sspr(int32_t sx, int32_t sy, int32_t sw, int32_t sh, int32_t x, int32_t y, int32_t w, int32_t h) {
  if (!__state->spritesheet) {
    debug::w_log(no_sheet);
    return;
  }
  clip_t c;
  if (_begin(&c)) _sspr_scaled_t(c, sx, sy, sw, sh, x, y, w, h);
}

namespace {

// The angle-0 form of both rotated calls: a scaled copy placed by the anchor.
void _unrotated(int64_t sx, int64_t sy, int64_t sw, int64_t sh, int32_t x, int32_t y, double W, double H,
                double scale_x, double scale_y, double anchor_x, double anchor_y) {
  int64_t dx, dy, dw, dh;
  if (!math::to_coord(x - anchor_x * scale_x, &dx) || !math::to_coord(y - anchor_y * scale_y, &dy)) return;
  if (!math::to_coord(W * scale_x, &dw) || !math::to_coord(H * scale_y, &dh)) return;
  clip_t c;
  if (_begin(&c)) {
    _sspr_scaled_t(c, math::clamp32(sx), math::clamp32(sy), math::clamp32(sw), math::clamp32(sh), math::clamp32(dx), math::clamp32(dy),
                   math::clamp32(dw), math::clamp32(dh));
  }
}

}  // namespace

void aspr(uint32_t n, int32_t x, int32_t y, double angle, double w, double h, double scale_x, double scale_y,
          double anchor_x, double anchor_y) {
  const state_t& st = *__state;
  if (!st.spritesheet) {
    debug::w_log(no_sheet);
    return;
  }
  if (n > st.grid_count || st.grid_cols == 0 || scale_x == 0.0 || scale_y == 0.0) return;
  if (!(w > 0.0) || !(h > 0.0)) return;
  uint32_t col = n % st.grid_cols, row = n / st.grid_cols;
  if (double(col) + w > double(st.grid_cols)) w = double(st.grid_cols - col);
  if (double(row) + h >= double(st.grid_rows)) h = double(st.grid_rows) - double(row);
  int64_t sx = int64_t(col) * st.grid_w, sy = int64_t(row) * st.grid_h;
  double SW = w * double(st.grid_w), SH = h * double(st.grid_h);
  int64_t SWi, SHi;
  if (!math::to_coord(SW, &SWi) || !math::to_coord(SH, &SHi)) return;
  if (angle == 0.0) {
    _unrotated(sx, sy, SWi, SHi, x, y, SW, SH, scale_x, scale_y, anchor_x, anchor_y);
    return;
  }
  clip_t c;
  if (_begin(&c)) _rotated_t(c, sx, sy, SW, SH, x, y, angle, scale_x, scale_y, anchor_x, anchor_y);
}

void aspr(uint32_t n, int32_t x, int32_t y, double angle, double w, double h, double scale_x, double scale_y) {
  const state_t& st = *__state;
  aspr(n, x, y, angle, w, h, scale_x, scale_y, double(st.grid_w) * 0.5 * w, double(st.grid_h) * 0.5 * h);
}

void asspr(int32_t sx, int32_t sy, int32_t sw, int32_t sh, int32_t x, int32_t y, double angle, double scale_x,
           double scale_y, double anchor_x, double anchor_y) {
  const state_t& st = *__state;
  if (!st.spritesheet) {
    debug::w_log(no_sheet);
    return;
  }
  const int64_t W = st.spritesheet->w, H = st.spritesheet->h;
  int64_t sx64 = sx, sy64 = sy, sw64 = sw, sh64 = sh;
  if (sw <= 0 || sh <= 0 || sx64 > W || sy64 > H || sx64 + sw64 <= 0 || sy64 + sh64 <= 0) return;
  if (angle == 0.0) {
    _unrotated(sx, sy, sw, sh, x, y, double(sw), double(sh), scale_x, scale_y, anchor_x, anchor_y);
    return;
  }
  if (scale_x == 0.0 || scale_y == 0.0) return;
  int64_t cw = sx64 >= 0 ? std::min(sw64, W - sx64) : sx64 + std::min(sw64, W - sx64);
  int64_t ch = sy64 >= 0 ? std::min(sh64, H - sy64) : sy64 + std::min(sh64, H - sy64);
  if (sx64 < 0) anchor_x += double(sx64);
  if (sy64 < 0) anchor_y += double(sy64);
  clip_t c;
  if (_begin(&c)) {
    _rotated_t(c, std::max<int64_t>(sx64, 0), std::max<int64_t>(sy64, 0), double(cw), double(ch), x, y, angle,
               scale_x, scale_y, anchor_x, anchor_y);
  }
}

void asspr(int32_t sx, int32_t sy, int32_t sw, int32_t sh, int32_t x, int32_t y, double angle, double scale_x,
           double scale_y) {
  asspr(sx, sy, sw, sh, x, y, angle, scale_x, scale_y, 0.5 * double(sw), double(sh) * 0.5);
}

uint8_t sget(uint32_t x, uint32_t y) {
  const surface_t* s = __state->spritesheet;
  if (!s || !s->px || x >= s->w || y >= s->h) return 0;
  return (*s->px)[uint64_t(y) * s->w + x];
}

void sset(uint32_t x, uint32_t y, uint8_t c) {
  const surface_t* s = __state->spritesheet;
  if (!s || !s->px || x >= s->w || y >= s->h) return;
  (*s->px)[uint64_t(y) * s->w + x] = c;
}

}  // namespace pimlo::gfx
