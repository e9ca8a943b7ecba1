// Drawing primitives and fill patterns. Every primitive reads the current
// draw state (target, camera, clip, colours, `pal`, fill pattern) and writes
// palette indices straight into the target's pixels. Coordinates are taken to
// 64 bits as soon as the camera is subtracted, and every loop runs only over
// what can land inside the clip rectangle, so far-apart coordinates neither
// overflow nor cost more than what is drawn. Module global: the switch that
// puts every drawing call on its general path (tests).
#include "pimlo/gfx/drawing.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "pimlo/base/math.h"
#include "pimlo/gfx/gfx.h"
#include "pimlo/gfx/state.h"

namespace pimlo::gfx {

bool __general = false;  // every drawing call on its general per-pixel path

namespace {

// The target's pixels and the clip rectangle cut to the target, read once per
// call. The cut clip is kept current in the state's cache by the setters;
// cutting to the target keeps a stale clip (a target that shrank) from ever
// writing outside the pixels.
struct view_t {
  uint8_t* px = nullptr;
  int64_t w = 0;
  int64_t x0 = 0, x1 = -1, y0 = 0, y1 = -1;
  bool empty() const { return x0 > x1 || y0 > y1; }
  uint8_t* row(int64_t y) const { return px + y * w; }
  bool inside(int64_t x, int64_t y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};

inline view_t _view() {
  view_t v;
  const state_t& st = *__state;
  const surface_t* t = st.target;
  if (!t || !t->px || !*t->px) return v;
  v.px = *t->px;
  v.w = t->w;
  if (__general) {
    v.x0 = std::max<int64_t>(st.clip_x0, 0);
    v.x1 = std::min<int64_t>(st.clip_x1, int64_t(t->w) - 1);
    v.y0 = std::max<int64_t>(st.clip_y0, 0);
    v.y1 = std::min<int64_t>(st.clip_y1, int64_t(t->h) - 1);
    return v;
  }
  v.x0 = st.cache.x0;
  v.x1 = st.cache.x1;
  v.y0 = st.cache.y0;
  v.y1 = st.cache.y1;
  return v;
}

// One pixel by the fill pattern, (x, y) inside the view.
inline void _put(const view_t& v, int64_t x, int64_t y) {
  const state_t& st = *__state;
  if ((st.fillp >> ((y & 3) * 4 + (x & 3))) & 1) {
    if (st.fillp_opaque) v.row(y)[x] = st.pal[st.col1];
  } else {
    v.row(y)[x] = st.pal[st.col0];
  }
}

inline void _put_clipped(const view_t& v, int64_t x, int64_t y) {
  if (v.inside(x, y)) _put(v, x, y);
}

// n bytes of value c from p. Short runs, the spans of small shapes, are a
// few overlapping stores instead of a call of memset.
inline void _fill(uint8_t* p, int64_t n, uint8_t c) {
  if (n >= 16) {
    if (n > 256) {
      std::memset(p, c, size_t(n));
      return;
    }
    const __m128i v = _mm_set1_epi8(char(c));
    for (int64_t k = 0; k + 16 <= n; k += 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(p + k), v);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + n - 16), v);
    return;
  }
  const uint64_t w = 0x0101010101010101ull * c;
  if (n >= 8) {
    std::memcpy(p, &w, 8);
    std::memcpy(p + n - 8, &w, 8);
  } else if (n >= 4) {
    std::memcpy(p, &w, 4);
    std::memcpy(p + n - 4, &w, 4);
  } else if (n > 0) {
    p[0] = c;
    p[n / 2] = c;
    p[n - 1] = c;
  }
}

// n bytes from p whose byte k repeats with the pattern's period of 4: byte j
// of `keep` and `put` belong to the pixels with (phase + k) & 3 == j, and the
// new byte is (old & keep) | put. Eight bytes at a time, a whole number of
// periods.
inline void _fill_periodic(uint8_t* p, int64_t n, uint32_t keep, uint32_t put, unsigned phase) {
  const unsigned r = 8 * (phase & 3);
  if (r) {
    keep = keep >> r | keep << (32 - r);
    put = put >> r | put << (32 - r);
  }
  const uint64_t k8 = keep | uint64_t(keep) << 32, p8 = put | uint64_t(put) << 32;
  int64_t k = 0;
  if (keep == 0) {
    for (; k + 8 <= n; k += 8) std::memcpy(p + k, &p8, 8);
  } else {
    for (; k + 8 <= n; k += 8) {
      uint64_t old;
      std::memcpy(&old, p + k, 8);
      old = (old & k8) | p8;
      std::memcpy(p + k, &old, 8);
    }
  }
  for (; k < n; ++k) {
    const unsigned s = 8 * unsigned(k & 3);
    p[k] = uint8_t((p[k] & (keep >> s)) | (put >> s));
  }
}

// A span of row y from x0 to x1, already inside the view. The pattern's row
// is four bits: a solid row is a fill, a patterned one a fill or a blend with
// a period of four bytes.
void _span(const view_t& v, int64_t y, int64_t x0, int64_t x1) {
  if (x0 > x1) return;
  if (__general) {
    for (int64_t x = x0; x <= x1; ++x) _put(v, x, y);
    return;
  }
  const state_t& st = *__state;
  uint8_t* row = v.row(y);
  const unsigned bits = (st.fillp >> ((y & 3) * 4)) & 0xF;
  const uint8_t c0 = st.pal[st.col0];
  const int64_t n = x1 - x0 + 1;
  if (bits == 0) {
    _fill(row + x0, n, c0);
    return;
  }
  if (bits == 0xF) {
    if (st.fillp_opaque) _fill(row + x0, n, st.pal[st.col1]);
    return;
  }
  // Byte j of the words: the pixels with x & 3 == j.
  uint32_t keep = 0, put = 0;
  const uint8_t c1 = st.pal[st.col1];
  for (unsigned j = 0; j < 4; ++j) {
    const bool set = (bits >> j) & 1;
    if (!set) put |= uint32_t(c0) << (8 * j);
    else if (st.fillp_opaque) put |= uint32_t(c1) << (8 * j);
    else keep |= 0xFFu << (8 * j);
  }
  _fill_periodic(row + x0, n, keep, put, unsigned(x0 & 3));
}

void _span_clipped(const view_t& v, int64_t y, int64_t x0, int64_t x1) {
  if (y < v.y0 || y > v.y1) return;
  _span(v, y, std::max(x0, v.x0), std::min(x1, v.x1));
}

void _column(const view_t& v, int64_t x, int64_t y0, int64_t y1) {
  for (int64_t y = y0; y <= y1; ++y) _put(v, x, y);
}

// --- lines ------------------------------------------------------------------

// The line stepping in target coordinates, each pixel clipped. Positions
// advance by repeated addition; only the stretch that can reach the clip
// rectangle is walked. A line that enters the clip within a few thousand steps
// is walked from its first point, so its pixels are exactly those of the full
// walk; one that enters further away starts at its first possible step by one
// multiplication instead of billions of additions.
void _line_t(const view_t& v, int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
  if (v.empty()) return;
  if (std::max(x0, x1) < v.x0 || std::min(x0, x1) > v.x1) return;
  if (std::max(y0, y1) < v.y0 || std::min(y0, y1) > v.y1) return;
  int64_t n = std::max(std::llabs(x1 - x0), std::llabs(y1 - y0));
  if (n == 0) {
    _put_clipped(v, x0, y0);
    return;
  }
  double dx = double(x1 - x0) / double(n);
  double dy = double(y1 - y0) / double(n);
  // Steps whose position can truncate into [lo, hi]: positions inside
  // (lo - 1, hi + 1), widened by two steps against rounding.
  double kfirst = 0.0, klast = double(n);
  auto limit = [&](double start, double step, int64_t lo, int64_t hi) {
    if (step == 0.0) return;
    double a = (double(lo) - 1.0 - start) / step;
    double b = (double(hi) + 1.0 - start) / step;
    if (a > b) std::swap(a, b);
    kfirst = std::max(kfirst, a - 2.0);
    klast = std::min(klast, b + 2.0);
  };
  limit(double(x0) + 0.5, dx, v.x0, v.x1);
  limit(double(y0) + 0.5, dy, v.y0, v.y1);
  if (kfirst > klast) return;
  int64_t kend = int64_t(std::ceil(klast));
  int64_t k = int64_t(std::floor(kfirst));
  double px = double(x0) + 0.5;
  double py = double(y0) + 0.5;
  constexpr int64_t exact_walk = 4096;
  if (k <= exact_walk) {
    k = 0;
  } else {
    px += double(k) * dx;
    py += double(k) * dy;
  }
  for (; k <= kend; ++k) {
    _put_clipped(v, int64_t(px), int64_t(py));
    px += dx;
    py += dy;
  }
}

// --- rectangles -------------------------------------------------------------

void _rectfill_t(const view_t& v, int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
  if (x0 > x1) std::swap(x0, x1);
  if (y0 > y1) std::swap(y0, y1);
  int64_t xa = std::max(x0, v.x0), xb = std::min(x1, v.x1);
  if (xa > xb) return;
  int64_t ya = std::max(y0, v.y0), yb = std::min(y1, v.y1);
  if (ya > yb) return;
  // Solid full-width rows are contiguous: one fill for all of them.
  if (xa == 0 && xb == v.w - 1 && __state->fillp == 0 && !__general) {
    _fill(v.row(ya), (yb - ya + 1) * v.w, __state->pal[__state->col0]);
    return;
  }
  for (int64_t y = ya; y <= yb; ++y) _span(v, y, xa, xb);
}

void _rect_t(const view_t& v, int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
  if (x0 > x1) std::swap(x0, x1);
  if (y0 > y1) std::swap(y0, y1);
  if (v.empty() || x0 > v.x1 || y0 > v.y1 || x1 < v.x0 || y1 < v.y0) return;
  int64_t xa = std::max(x0, v.x0), xb = std::min(x1, v.x1);
  if (y0 >= v.y0) _span(v, y0, xa, xb);
  if (y1 <= v.y1) _span(v, y1, xa, xb);
  int64_t ya = std::max(y0, v.y0), yb = std::min(y1, v.y1);
  if (x0 >= v.x0) _column(v, x0, ya, yb);
  if (x1 <= v.x1) _column(v, x1, ya, yb);
}

// --- circles ----------------------------------------------------------------

// The stepping visits pairs (i, j): i starts at k, j at 0, and at the step
// with j the error term before its test is (j+1)^2 + i^2 - (k+1)^2, so i at
// step j is ceil(sqrt(K - j^2)) - 1 with K = (k+1)^2 - 2 (for k >= 1). The
// row form below draws from that closed form; the unit tests hold it to the
// stepping pixel for pixel.
int64_t _ceil_sqrt(int64_t t) {
  if (t <= 0) return 0;
  int64_t r = int64_t(std::sqrt(double(t)));
  while (r > 0 && r * r > t) --r;
  while ((r + 1) * (r + 1) <= t) ++r;
  return r * r < t ? r + 1 : r;
}

struct circle_t {
  int64_t x, y;  // centre pixel
  int64_t k;     // radius in pixels
  int64_t o;     // 1 when centred on a pixel corner: images at x - 1 - a
  int64_t big_k;
  int64_t i_at(int64_t j) const { return _ceil_sqrt(big_k - j * j) - 1; }
  // The last j of the stepping, the largest with i_at(j) >= j.
  int64_t last_j() const {
    int64_t lo = 0, hi = k;
    while (lo < hi) {
      int64_t mid = lo + (hi - lo + 1) / 2;
      if (i_at(mid) >= mid) lo = mid; else hi = mid - 1;
    }
    return lo;
  }
  // The largest j with i_at(j) >= t (0 <= t <= k).
  int64_t last_at_least(int64_t t) const {
    int64_t lo = 0, hi = k + 1;
    while (lo < hi) {
      int64_t mid = lo + (hi - lo + 1) / 2;
      if (i_at(mid) >= t) lo = mid; else hi = mid - 1;
    }
    return lo;
  }
};

void _circ_stepping(const view_t& v, const circle_t& c, bool filled) {
  const int64_t x = c.x, y = c.y, o = c.o;
  int64_t i = c.k, j = 0, e = -2 * c.k - 1;
  while (true) {
    if (filled) {
      _span_clipped(v, y + j, x - o - i, x + i);
      _span_clipped(v, y - o - j, x - o - i, x + i);
    } else {
      for (int pass = 0; pass < 2; ++pass) {
        int64_t a = pass ? j : i, b = pass ? i : j;
        _put_clipped(v, x + a, y + b);
        _put_clipped(v, x - o - a, y + b);
        _put_clipped(v, x + a, y - o - b);
        _put_clipped(v, x - o - a, y - o - b);
      }
    }
    e += 2 * j + 1;
    if (e >= -2) {
      if (filled) {
        _span_clipped(v, y + i, x - o - j, x + j);
        _span_clipped(v, y - o - i, x - o - j, x + j);
      }
      i -= 1;
      e -= 2 * i + 1;
    }
    j += 1;
    if (i < j) break;
  }
}

// The same pixels row by row: in row y + t (or its mirror) the fill spans
// +-i_at(t) when step t is visited, and +-j for the step j that lowers i from
// t; the outline has the points at +-i_at(t) and at +-j for every step whose
// i is t.
void _circ_rows(const view_t& v, const circle_t& c, bool filled) {
  const int64_t x = c.x, y = c.y, o = c.o, k = c.k;
  const int64_t last = c.last_j();
  int64_t ya = std::max(v.y0, y - o - k), yb = std::min(v.y1, y + k);
  for (int64_t r = ya; r <= yb; ++r) {
    int64_t offsets[2] = {r - y, y - o - r};
    for (int m = 0; m < 2; ++m) {
      int64_t t = offsets[m];
      if (t < 0 || t > k || (m == 1 && offsets[0] == t && o == 0)) continue;
      int64_t jb = c.last_at_least(t);
      bool lowers = jb <= last && c.i_at(jb) == t;
      if (filled) {
        int64_t h = t <= last ? c.i_at(t) : -1;
        if (lowers) h = std::max(h, jb);
        if (h >= 0) _span(v, r, std::max(x - o - h, v.x0), std::min(x + h, v.x1));
        continue;
      }
      if (t <= last) {
        int64_t a = c.i_at(t);
        _put_clipped(v, x + a, r);
        _put_clipped(v, x - o - a, r);
      }
      if (c.i_at(jb) != t) continue;
      int64_t ja = t == k ? 0 : c.last_at_least(t + 1) + 1;
      int64_t je = std::min(jb, last);
      for (int64_t j = std::max(ja, v.x0 - x); j <= std::min(je, v.x1 - x); ++j) _put(v, x + j, r);
      for (int64_t j = std::max(ja, x - o - v.x1); j <= std::min(je, x - o - v.x0); ++j) {
        _put(v, x - o - j, r);
      }
    }
  }
}

// --- triangles --------------------------------------------------------------

struct point_t {
  int64_t x, y;
};

// One row of a filled triangle between two edge positions.
void _tri_row(const view_t& v, int64_t y, double left, double right) {
  if (y < v.y0 || y > v.y1) return;
  int64_t xa = std::max(math::trunc_wide(left), v.x0);
  int64_t xb = std::min(math::trunc_wide(right), v.x1);
  _span(v, y, xa, xb);
}

void _trifill_t(const view_t& v, point_t p0, point_t p1, point_t p2) {
  if (v.empty()) return;
  if (std::max({p0.x, p1.x, p2.x}) < v.x0 || std::min({p0.x, p1.x, p2.x}) > v.x1) return;
  if (std::max({p0.y, p1.y, p2.y}) < v.y0 || std::min({p0.y, p1.y, p2.y}) > v.y1) return;
  if (p0.y > p1.y) std::swap(p0, p1);
  point_t T, M, B;
  if (p2.y < p0.y) {
    T = p2;
    M = p0.y == p1.y ? p1 : p0;
    B = p0.y == p1.y ? p0 : p1;
  } else {
    T = p0;
    M = p2.y < p1.y ? p2 : p1;
    B = p2.y < p1.y ? p1 : p2;
  }
  const double cy0 = double(v.y0);
  if (T.y == M.y) {
    if (M.y == B.y) {
      // All three on one row: the row spans every vertex.
      double lo = double(std::min({T.x, M.x, B.x})) + 0.5;
      double hi = double(std::max({T.x, M.x, B.x})) + 0.5;
      _tri_row(v, T.y, lo, hi);
      return;
    }
    point_t L = M.x <= T.x ? M : T;
    point_t R = M.x <= T.x ? T : M;
    double sl = double(B.x - L.x) / double(B.y - L.y);
    double sr = double(B.x - R.x) / double(B.y - R.y);
    double pl = double(L.x) + 0.5, pr = double(R.x) + 0.5;
    int64_t y = T.y;
    if (y < v.y0) {
      pl = double(L.x) + 0.5 + (cy0 - double(T.y)) * sl;
      pr = double(R.x) + 0.5 + (cy0 - double(T.y)) * sr;
      y = v.y0;
    }
    for (int64_t end = std::min(B.y, v.y1); y <= end; ++y) {
      _tri_row(v, y, pl, pr);
      pl += sl;
      pr += sr;
    }
    return;
  }
  double s_long = double(B.x - T.x) / double(B.y - T.y);
  double s_short = double(M.x - T.x) / double(M.y - T.y);
  bool long_left = s_long <= s_short;
  auto row = [&](int64_t y, double p_long, double p_short) {
    if (long_left) _tri_row(v, y, p_long, p_short);
    else _tri_row(v, y, p_short, p_long);
  };
  double p_long = double(T.x) + 0.5, p_short = p_long;
  int64_t y = T.y;
  if (y < v.y0) {
    p_long = double(T.x) + 0.5 + (cy0 - double(T.y)) * s_long;
    p_short = double(T.x) + 0.5 + (cy0 - double(T.y)) * s_short;
    y = v.y0;
  }
  for (; y <= M.y - 1; ++y) {
    if (y > v.y1) return;
    row(y, p_long, p_short);
    p_long += s_long;
    p_short += s_short;
  }
  if (M.y == B.y) {
    row(B.y, p_long, p_short);
    return;
  }
  double s_short2 = double(B.x - M.x) / double(B.y - M.y);
  y = M.y;
  if (M.y < v.y0) {
    p_long = double(T.x) + 0.5 + (cy0 - double(T.y)) * s_long;
    p_short = double(M.x) + 0.5 + (cy0 - double(M.y)) * s_short2;
    y = v.y0;
  }
  for (int64_t end = std::min(B.y, v.y1); y <= end; ++y) {
    row(y, p_long, p_short);
    p_long += s_long;
    p_short += s_short2;
  }
}

}  // namespace

void _circ(int32_t x, int32_t y, double r, bool filled, circ_path_e path) {
  if (std::isnan(r)) return;
  // 2r beyond 2^32 pixels is clamped: no target is that large, and the
  // stepping's squares must stay inside 64 bits.
  double d2 = std::trunc(std::min(2.0 * r, 4294967296.0));
  if (d2 < 0.0) {
    if (d2 <= -1.0) return;  // r <= -0.5: k < 0
    d2 = 0.0;
  }
  int64_t d = int64_t(d2);
  circle_t c;
  c.k = d >> 1;
  c.o = d & 1;
  c.x = int64_t(x) - __state->cam_x;
  c.y = int64_t(y) - __state->cam_y;
  c.big_k = (c.k + 1) * (c.k + 1) - 2;
  view_t v = _view();
  if (v.empty()) return;
  if (c.x + c.k < v.x0 || c.x - c.o - c.k > v.x1 || c.y + c.k < v.y0 || c.y - c.o - c.k > v.y1) return;
  bool rows = path == circ_path_e::rows || (path == circ_path_e::automatic && c.k > 512);
  if (rows && c.k >= 1) _circ_rows(v, c, filled);
  else _circ_stepping(v, c, filled);
}

void _general_paths(bool on) { __general = on; }

void fillp(uint16_t pattern, bool transparent) {
  __state->fillp = pattern;
  __state->fillp_opaque = !transparent;
}

void cls(uint8_t c) {
  const surface_t* t = __state->target;
  if (!t || !t->px || !*t->px) return;
  std::memset(*t->px, c, size_t(t->w) * t->h);
}

void pset(int32_t x, int32_t y) {
  _put_clipped(_view(), int64_t(x) - __state->cam_x, int64_t(y) - __state->cam_y);
}

uint8_t pget(int32_t x, int32_t y) {
  view_t v = _view();
  int64_t tx = int64_t(x) - __state->cam_x, ty = int64_t(y) - __state->cam_y;
  return v.inside(tx, ty) ? v.row(ty)[tx] : 0;
}

void line(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  int64_t cx = __state->cam_x, cy = __state->cam_y;
  _line_t(_view(), x0 - cx, y0 - cy, x1 - cx, y1 - cy);
}

void rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  int64_t cx = __state->cam_x, cy = __state->cam_y;
  _rect_t(_view(), x0 - cx, y0 - cy, x1 - cx, y1 - cy);
}

namespace {

// A filled rectangle in colours c0 and c1 (before `pal`). The colour and the
// pattern case are settled once for the whole rectangle: without a pattern
// every row is one inline fill of the same byte; with one, each of the four
// pattern rows becomes a (keep, put) word pair, worked out once.
inline void _rectfill_c(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t c0, uint8_t c1) {
  const state_t& st = *__state;
  if (__general) {
    int64_t cx = st.cam_x, cy = st.cam_y;
    _rectfill_t(_view(), x0 - cx, y0 - cy, x1 - cx, y1 - cy);
    return;
  }
  const surface_t* t = st.target;
  if (!t || !t->px || !*t->px) return;
  int64_t xa = int64_t(x0) - st.cam_x, xb = int64_t(x1) - st.cam_x;
  int64_t ya = int64_t(y0) - st.cam_y, yb = int64_t(y1) - st.cam_y;
  if (xa > xb) std::swap(xa, xb);
  if (ya > yb) std::swap(ya, yb);
  const draw_cache_t& v = st.cache;
  xa = std::max<int64_t>(xa, v.x0);
  xb = std::min<int64_t>(xb, v.x1);
  ya = std::max<int64_t>(ya, v.y0);
  yb = std::min<int64_t>(yb, v.y1);
  if (xa > xb || ya > yb) return;
  const int64_t w = t->w, n = xb - xa + 1;
  uint8_t* row = *t->px + ya * w + xa;
  const uint8_t p0 = st.pal[c0];
  const uint16_t pattern = st.fillp;
  if (pattern == 0) {
    if (n == w) {  // whole rows are contiguous: one fill
      _fill(row, (yb - ya + 1) * w, p0);
      return;
    }
    for (int64_t y = ya; y <= yb; ++y, row += w) _fill(row, n, p0);
    return;
  }
  // Byte j of a row's words belongs to the pixels with x & 3 == j; a set
  // bit draws c1 (opaque) or keeps the old byte (transparent).
  const uint8_t p1 = st.pal[c1];
  const bool opaque = st.fillp_opaque;
  uint32_t keep[4], put[4];
  for (unsigned r = 0; r < 4; ++r) {
    const unsigned bits = (pattern >> (r * 4)) & 0xF;
    keep[r] = put[r] = 0;
    for (unsigned j = 0; j < 4; ++j) {
      if (!((bits >> j) & 1)) put[r] |= uint32_t(p0) << (8 * j);
      else if (opaque) put[r] |= uint32_t(p1) << (8 * j);
      else keep[r] |= 0xFFu << (8 * j);
    }
  }
  for (int64_t y = ya; y <= yb; ++y, row += w) {
    const unsigned r = unsigned(y & 3);
    if (keep[r] == 0xFFFFFFFFu) continue;  // a transparent row of set bits
    _fill_periodic(row, n, keep[r], put[r], unsigned(xa & 3));
  }
}

}  // namespace

void rectfill(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  _rectfill_c(x0, y0, x1, y1, __state->col0, __state->col1);
}

void circ(int32_t x, int32_t y, double r) { _circ(x, y, r, false, circ_path_e::automatic); }
void circfill(int32_t x, int32_t y, double r) { _circ(x, y, r, true, circ_path_e::automatic); }

void tri(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  int64_t cx = __state->cam_x, cy = __state->cam_y;
  view_t v = _view();
  int64_t ax = x0 - cx, ay = y0 - cy, bx = x1 - cx, by = y1 - cy, qx = x2 - cx, qy = y2 - cy;
  if (v.empty()) return;
  if (std::max({ax, bx, qx}) < v.x0 || std::min({ax, bx, qx}) > v.x1) return;
  if (std::max({ay, by, qy}) < v.y0 || std::min({ay, by, qy}) > v.y1) return;
  _line_t(v, ax, ay, bx, by);
  _line_t(v, ax, ay, qx, qy);
  _line_t(v, bx, by, qx, qy);
}

void trifill(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  int64_t cx = __state->cam_x, cy = __state->cam_y;
  _trifill_t(_view(), {x0 - cx, y0 - cy}, {x1 - cx, y1 - cy}, {x2 - cx, y2 - cy});
}

void pset(int32_t x, int32_t y, uint16_t colours) {
  color(colours);
  pset(x, y);
}
void line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint16_t colours) {
  color(colours);
  line(x0, y0, x1, y1);
}
void rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint16_t colours) {
  color(colours);
  rect(x0, y0, x1, y1);
}
void rectfill(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint16_t colours) {
  // As color(colours) then the plain form, the word handed straight on.
  color(colours);
  _rectfill_c(x0, y0, x1, y1, uint8_t(colours), uint8_t(colours >> 8));
}
void circ(int32_t x, int32_t y, double r, uint16_t colours) {
  color(colours);
  circ(x, y, r);
}
void circfill(int32_t x, int32_t y, double r, uint16_t colours) {
  color(colours);
  circfill(x, y, r);
}
void tri(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint16_t colours) {
  color(colours);
  tri(x0, y0, x1, y1, x2, y2);
}
void trifill(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint16_t colours) {
  color(colours);
  trifill(x0, y0, x1, y1, x2, y2);
}

// --- writers for other drawing modules ---------------------------------------

void _set_pixel(int32_t x, int32_t y) { _put(_view(), x, y); }

void _fill_line_h(int32_t y, int32_t x0, int32_t x1) {
  if (x0 <= x1) _span(_view(), y, x0, x1);
}

void _fill_line_v(int32_t x, int32_t y0, int32_t y1) { _column(_view(), x, y0, y1); }

void _safe_set_pixel(int32_t x, int32_t y) { _put_clipped(_view(), x, y); }

void _safe_fill_line_h(int32_t y, int32_t x0, int32_t x1) { _span_clipped(_view(), y, x0, x1); }

void _safe_fill_line_v(int32_t x, int32_t y0, int32_t y1) {
  view_t v = _view();
  if (x < v.x0 || x > v.x1) return;
  _column(v, x, std::max<int64_t>(y0, v.y0), std::min<int64_t>(y1, v.y1));
}

void _safe_line(int32_t x0, int32_t y0, int32_t x1, int32_t y1) { _line_t(_view(), x0, y0, x1, y1); }

bool _make_safe(int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1) {
  view_t v = _view();
  if (*x0 > *x1) std::swap(*x0, *x1);
  if (*y0 > *y1) std::swap(*y0, *y1);
  if (v.empty() || *x0 > v.x1 || *x1 < v.x0 || *y0 > v.y1 || *y1 < v.y0) return false;
  *x0 = int32_t(std::max<int64_t>(*x0, v.x0));
  *x1 = int32_t(std::min<int64_t>(*x1, v.x1));
  *y0 = int32_t(std::max<int64_t>(*y0, v.y0));
  *y1 = int32_t(std::min<int64_t>(*y1, v.y1));
  return true;
}

}  // namespace pimlo::gfx
