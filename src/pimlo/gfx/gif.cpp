// GIF recorder: the ring of raw frames and its capture, the replays onto the
// draw target, and the GIF89a writer (frame differences as transparent
// pixels, LZW with variable-width codes in 255-byte sub-blocks). Globals: the
// ring and its sizes, and the bit writer of the frame being coded. Called by
// the script API.
#include "pimlo/gfx/gif.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "pimlo/base/bytes.h"
#include "pimlo/base/debug.h"
#include "pimlo/base/math.h"
#include "pimlo/file/file.h"
#include "pimlo/gfx/gfx.h"
#include "pimlo/gfx/state.h"

namespace pimlo::gfx {

std::unique_ptr<uint8_t[]> __gif_buf;  // the ring: __gif_mf frames of __gif_flen bytes; kept after endgif
uint32_t __gif_w = 0;                  // frame width
uint32_t __gif_h = 0;                  // frame height
uint32_t __gif_flen = 0;               // bytes per frame
int32_t __gif_mf = 1;                  // ring capacity in frames
uint32_t __gif_fnum = 0;               // frames captured since newgif
int32_t __gif_ft = 3;                  // frame delay in hundredths of a second
uint8_t __byte = 0;                    // bit writer: the partial byte
uint8_t __byteidx = 0;                 // bits already in it
uint8_t __chunk[256];                  // the data sub-block being filled
uint8_t __chunkidx = 0;                // its byte count

namespace {

// Frames are at most 65535 pixels a side (the largest a GIF can hold), so a
// frame's length fits 32 bits; the ring as a whole is capped well below what
// an allocation could be asked for in one piece.
constexpr uint32_t __gif_max_side = 65535;
constexpr uint64_t __gif_max_bytes = uint64_t(1) << 32;
constexpr uint32_t __gif_max_delay = 65535;  // hundredths of a second

// The slot that holds frame index i (0 = the oldest held); 32-bit arithmetic.
uint8_t* frame(uint32_t i) {
  uint32_t mf = uint32_t(__gif_mf);
  uint32_t slot = __gif_fnum <= mf ? i % mf : (i + __gif_fnum) % mf;
  return __gif_buf.get() + uint64_t(slot) * __gif_flen;
}

// The drawable part of the draw target: its clip rectangle, kept inside the
// target whatever the clip says.
struct dest_t {
  uint8_t* px;
  int64_t w, x0, x1, y0, y1;  // inclusive bounds
};
bool destination(dest_t* d) {
  const surface_t* t = __state->target;
  if (!t || !t->px) return false;
  d->px = *t->px;
  d->w = t->w;
  d->x0 = std::max<int64_t>(__state->clip_x0, 0);
  d->y0 = std::max<int64_t>(__state->clip_y0, 0);
  d->x1 = std::min<int64_t>(__state->clip_x1, int64_t(t->w) - 1);
  d->y1 = std::min<int64_t>(__state->clip_y1, int64_t(t->h) - 1);
  return d->x0 <= d->x1 && d->y0 <= d->y1;
}

// Draws destination columns [j0, j1) and rows [r0, r1) of a w x h picture at
// (left, top), sampling the frame from (sx, sy) in steps of (ax, ay).
void draw_scaled(const uint8_t* src, const dest_t& d, int64_t left, int64_t top, int64_t w, int64_t h, double sx,
                 double sy, double ax, double ay) {
  int64_t j0 = std::max<int64_t>(d.x0 - left, 0), j1 = std::min<int64_t>(d.x1 + 1 - left, w);
  int64_t r0 = std::max<int64_t>(d.y0 - top, 0), r1 = std::min<int64_t>(d.y1 + 1 - top, h);
  if (j0 >= j1 || r0 >= r1) return;
  const int64_t last_col = int64_t(__gif_w) - 1, last_row = int64_t(__gif_h) - 1;
  double fy = double(r0) * ay + sy;
  for (int64_t r = r0; r < r1; ++r, fy += ay) {
    // Clamped into the frame: the running sums must never read past it.
    int64_t row = std::clamp<int64_t>(math::trunc64(fy), 0, last_row);
    const uint8_t* s = src + row * int64_t(__gif_w);
    uint8_t* out = d.px + (top + r) * d.w + left;
    double fx = double(j0) * ax + sx;
    for (int64_t j = j0; j < j1; ++j, fx += ax) out[j] = s[std::clamp<int64_t>(math::trunc64(fx), 0, last_col)];
  }
}

// One axis of a source rectangle cut to the frame, the destination (at
// `dst`, `size` long) shrinking in proportion: first the part before the
// frame, then the part past its end.
void cut_front(int64_t& dst, int64_t& size, int64_t& src, int64_t& src_size) {
  if (src >= 0) return;
  int64_t cut = size * src / src_size;
  dst -= cut;
  size += cut;
  src_size += src;
  src = 0;
}
void cut_back(int64_t& size, int64_t& src_size, int64_t over) {
  if (over <= 0) return;
  size -= size * over / src_size;
  src_size -= over;
}

// Bits per palette index: the smallest d >= 2 with n < 2^d, at most 8; 1
// for a single colour.
uint32_t depth(uint32_t n) {
  if (n < 2) return 1;
  uint32_t d = 2;
  while (d < 8 && n >= (1u << d)) ++d;
  return d;
}

void put16(std::string& out, uint32_t v) {
  out.push_back(char(v & 0xFF));
  out.push_back(char((v >> 8) & 0xFF));
}

// The first `count` bytes of the bit writer's sub-block go out as one
// sub-block; the rest move to its front.
void flush_chunk(std::string& out, uint32_t count) {
  out.push_back(char(count));
  out.append(reinterpret_cast<const char*>(__chunk), count);
  std::memmove(__chunk, __chunk + count, __chunkidx - count);
  __chunkidx = uint8_t(__chunkidx - count);
}

// A full sub-block waits for the next byte: the end of a frame may still
// have to cut it short.
void put_byte(std::string& out, uint8_t b) {
  if (__chunkidx == 255) flush_chunk(out, 255);
  __chunk[__chunkidx++] = b;
}

// LZW coder of one frame's pixel sequence, fed one value at a time.
struct lzw_t {
  std::string& out;
  std::vector<uint16_t>& dict;  // (prefix << d | value) -> code, 0 = none
  uint32_t d, m, clear, next = 0, width = 0, prefix = 0;
  bool started = false;

  lzw_t(std::string& o, std::vector<uint16_t>& table, uint32_t bits)
      : out(o), dict(table), d(bits), m(std::max<uint32_t>(bits, 2)), clear(1u << m) {
    __byte = 0;
    __byteidx = 0;
    __chunkidx = 0;
    reset();
    _write_code(out, clear, m + 1);
  }
  void reset() {
    std::fill(dict.begin(), dict.end(), uint16_t(0));
    next = clear + 2;
    width = m + 1;
  }
  void put(uint32_t v) {
    if (!started) {
      prefix = v;
      started = true;
      return;
    }
    uint32_t key = (prefix << d) | v;
    if (dict[key]) {
      prefix = dict[key];
      return;
    }
    _write_code(out, prefix, width);
    uint32_t code = next;
    dict[key] = uint16_t(code);
    if (code >= (1u << width)) ++width;
    if (code == 4095) {
      // A reader then expects entry 4095 next, still within 12 bits.
      _write_code(out, clear, width);
      reset();
    } else {
      next = code + 1;
    }
    prefix = v;
  }
  // The last prefix, one clear code, the end code; then the partial byte,
  // the pending sub-block and the terminator. A reader takes every code but
  // the first after a clear as completing one more table entry, and widens
  // its codes once the next entry it would fill reaches 2^width: after the
  // last prefix it reads the clear code one bit wider when `next` is there
  // (never at 12 bits: the table was cleared at 4095). After the clear code
  // it is back at m + 1 bits.
  //
  // The last sub-block holds the byte with the last pixel code's final bit:
  // some readers stop at the sub-block that completes the pixels and then
  // take the bytes of any further sub-block for blocks of the file. When the
  // clear and end codes would spill past a full sub-block, the pending one
  // ends just before that byte, which starts the last sub-block with them.
  void finish() {
    _write_code(out, prefix, width);
    uint32_t last = __byteidx > 0 ? __chunkidx : __chunkidx - 1u;  // never empty after a code
    if (next == 1u << width) ++width;
    uint32_t tail = (__byteidx + width + m + 1 + 7) / 8;
    if (__chunkidx + tail > 255) flush_chunk(out, last);
    _write_code(out, clear, width);
    _write_code(out, clear + 1, m + 1);
    if (__byteidx > 0) {
      uint8_t b = __byte;
      __byte = 0;
      __byteidx = 0;
      put_byte(out, b);
    }
    if (__chunkidx > 0) flush_chunk(out, __chunkidx);
    out.push_back(0);
  }
};

}  // namespace

// ---------------------------------------------------------------- the ring

bool newgif(uint32_t w, uint32_t h, int32_t max_frames, double frame_time) {
  if (w == 0 && h == 0 && max_frames == 0) {
    __gif_buf.reset();
    return true;
  }
  __gif_buf.reset();  // the old ring goes first
  // A ring without a pixel or without a slot could only be divided by.
  if (w == 0 || h == 0 || max_frames <= 0) {
    debug::w_log("Could not make gif buffer: width, height and max frames must be above 0.");
    return false;
  }
  uint64_t bytes = uint64_t(w) * h * uint64_t(max_frames);
  uint8_t* ring = nullptr;
  if (w <= __gif_max_side && h <= __gif_max_side && bytes <= __gif_max_bytes)
    ring = new (std::nothrow) uint8_t[size_t(bytes)];
  if (!ring) {
    debug::w_log("Could not allocate memory for " + std::to_string(max_frames) + " frames of size " +
                 std::to_string(w) + " x " + std::to_string(h) + ". Maybe try with a lower max frame count.");
    return false;
  }
  __gif_buf.reset(ring);
  __gif_w = w;
  __gif_h = h;
  __gif_mf = max_frames;
  // A frame's delay has 16 bits: longer times keep the longest it can say
  // and negative ones none, rather than wrap.
  double ft = math::round(frame_time * 100);
  __gif_ft = ft >= __gif_max_delay ? int32_t(__gif_max_delay)
             : ft > 0              ? int32_t(math::trunc64(ft))
                                   : 0;
  __gif_fnum = 0;
  __gif_flen = w * h;
  return true;
}

void gifframe(int32_t x, int32_t y) {
  const surface_t* t = __state->target;
  if (!__gif_buf || !t || !t->px) return;
  uint8_t* slot = __gif_buf.get() + uint64_t(__gif_fnum % uint32_t(__gif_mf)) * __gif_flen;
  std::memset(slot, 0, __gif_flen);
  // Frame pixel (c, r) takes target pixel (x + c, y + r) where there is one.
  int64_t c0 = std::max<int64_t>(0, -int64_t(x)), c1 = std::min<int64_t>(__gif_w, int64_t(t->w) - x);
  int64_t r0 = std::max<int64_t>(0, -int64_t(y)), r1 = std::min<int64_t>(__gif_h, int64_t(t->h) - y);
  const uint8_t* px = *t->px;
  for (int64_t r = r0; c0 < c1 && r < r1; ++r)
    std::memcpy(slot + r * __gif_w + c0, px + (y + r) * int64_t(t->w) + x + c0, size_t(c1 - c0));
  ++__gif_fnum;
}

uint32_t giflen() { return __gif_buf ? std::min(__gif_fnum, uint32_t(__gif_mf)) : 0; }

void gifstream(uint32_t i, int32_t x, int32_t y) {
  dest_t d;
  if (!__gif_buf || !destination(&d)) return;
  const uint8_t* src = frame(i);
  int64_t left = int64_t(x) - __state->cam_x, top = int64_t(y) - __state->cam_y;
  int64_t x0 = std::max(left, d.x0), x1 = std::min(left + int64_t(__gif_w) - 1, d.x1);
  int64_t y0 = std::max(top, d.y0), y1 = std::min(top + int64_t(__gif_h) - 1, d.y1);
  for (int64_t Y = y0; x0 <= x1 && Y <= y1; ++Y)
    std::memcpy(d.px + Y * d.w + x0, src + (Y - top) * int64_t(__gif_w) + (x0 - left), size_t(x1 - x0 + 1));
}

void gifstream(uint32_t i, int32_t x, int32_t y, int32_t w, int32_t h) {
  dest_t d;
  if (!__gif_buf || w <= 0 || h <= 0 || !destination(&d)) return;
  int64_t left = int64_t(x) - __state->cam_x, top = int64_t(y) - __state->cam_y;
  draw_scaled(frame(i), d, left, top, w, h, 0, 0, double(__gif_w) / w, double(__gif_h) / h);
}

void gifstream(uint32_t i, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy, int32_t sw,
               int32_t sh) {
  dest_t d;
  int64_t W = w, H = h, SX = sx, SY = sy, SW = sw, SH = sh;
  const int64_t gw = __gif_w, gh = __gif_h;
  if (!__gif_buf || W <= 0 || H <= 0 || SW <= 0 || SH <= 0 || SX > gw || SY > gh || SX + SW < 1 || SY + SH < 1)
    return;
  if (!destination(&d)) return;
  // The source rectangle is cut to the frame, the destination shrinking in
  // proportion (divisions truncate toward zero).
  int64_t over_x = SX + SW - gw, over_y = SY + SH - gh;
  int64_t left = int64_t(x) - __state->cam_x, top = int64_t(y) - __state->cam_y;
  cut_front(left, W, SX, SW);
  cut_front(top, H, SY, SH);
  cut_back(W, SW, over_x);
  cut_back(H, SH, over_y);
  if (W <= 0 || H <= 0 || SW <= 0 || SH <= 0) return;
  draw_scaled(frame(i), d, left, top, W, H, double(SX), double(SY), double(SW) / double(W), double(SH) / double(H));
}

// ---------------------------------------------------------------- the file

void _write_code(std::string& out, uint32_t code, uint32_t width) {
  // At most 7 pending bits and 12 new ones: 19 bits in the accumulator.
  uint32_t acc = __byte | (code << __byteidx);
  uint32_t bits = __byteidx + width;
  while (bits >= 8) {
    put_byte(out, uint8_t(acc & 0xFF));
    acc >>= 8;
    bits -= 8;
  }
  __byte = uint8_t(acc);
  __byteidx = uint8_t(bits);
}

std::string _gif_file(const std::vector<const uint8_t*>& frames, uint32_t w, uint32_t h, uint32_t scale,
                      const uint32_t* plt, uint32_t n, int32_t frame_time) {
  const uint32_t d = depth(n), size = 1u << d;
  debug::log("palette bit depth: " + std::to_string(d));
  const size_t flen = size_t(w) * h;
  // The transparent index marks pixels that did not change. Below 256
  // colours it is 2^d - 1, never a colour index. With 256 colours it is a
  // value no frame uses, or there is none and every pixel is written as it is.
  uint32_t clear_index = size - 1;
  bool transparency = n < size;
  if (!transparency) {
    bool used[256] = {};
    for (const uint8_t* f : frames)
      for (size_t p = 0; p < flen; ++p) used[f[p]] = true;
    for (uint32_t k = 256; k-- > 0;) {
      if (!used[k]) {
        clear_index = k;
        transparency = true;
        break;
      }
    }
  }

  std::string out = "GIF89a";
  put16(out, scale * w);
  put16(out, scale * h);
  out.push_back(char(0xF0 | (d - 1)));
  out.push_back(0);
  out.push_back(0);
  for (uint32_t k = 0; k < size; ++k) {
    uint32_t c = k < n ? plt[k] : (k << 16 | k);
    out.push_back(char((c >> 16) & 0xFF));
    out.push_back(char((c >> 8) & 0xFF));
    out.push_back(char(c & 0xFF));
  }
  if (frame_time != 0) out.append("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);

  std::vector<uint16_t> dict(size_t(4096) << d);
  const uint8_t* prev = nullptr;
  for (const uint8_t* f : frames) {
    // The region: the whole first frame, then the box of the bytes that
    // changed (1 x 1 at the origin when none did).
    uint32_t x0 = 0, y0 = 0, x1 = w - 1, y1 = h - 1;
    if (prev) {
      x0 = w;
      y0 = h;
      x1 = y1 = 0;
      for (uint32_t y = 0; y < h; ++y) {
        const uint8_t *a = f + size_t(y) * w, *b = prev + size_t(y) * w;
        for (uint32_t x = 0; x < w; ++x) {
          if (a[x] == b[x]) continue;
          x0 = std::min(x0, x);
          x1 = std::max(x1, x);
          y0 = std::min(y0, y);
          y1 = std::max(y1, y);
        }
      }
      if (x0 > x1) x0 = y0 = x1 = y1 = 0;
    }
    out.append("\x21\xF9\x04", 3);
    out.push_back(transparency ? 0x05 : 0x04);
    put16(out, uint32_t(frame_time) & 0xFFFF);
    out.push_back(char(transparency ? clear_index : 0));
    out.push_back(0);
    out.push_back(0x2C);
    put16(out, x0 * scale);
    put16(out, y0 * scale);
    put16(out, (x1 - x0 + 1) * scale);
    put16(out, (y1 - y0 + 1) * scale);
    out.push_back(0);
    out.push_back(char(std::max<uint32_t>(d, 2)));  // LZW minimum code size
    lzw_t lzw(out, dict, d);
    for (uint32_t y = y0; y <= y1; ++y) {
      const uint8_t* row = f + size_t(y) * w;
      const uint8_t* before = prev ? prev + size_t(y) * w : nullptr;
      for (uint32_t sy = 0; sy < scale; ++sy) {
        for (uint32_t x = x0; x <= x1; ++x) {
          uint32_t v = row[x] % n;
          if (transparency && before && before[x] % n == v) v = clear_index;
          for (uint32_t sx = 0; sx < scale; ++sx) lzw.put(v);
        }
      }
    }
    lzw.finish();
    prev = f;
  }
  out.push_back(0x3B);
  return out;
}

void endgif(const std::string& path, uint32_t scale) {
  if (!__gif_buf) {
    debug::w_log("No gif to end, no gif buffer was allocated.");
    return;
  }
  if (scale == 0) {
    debug::w_log("Couldn't make gif, gif scale cannot be 0.");
    return;
  }
  if (uint64_t(scale) * __gif_w > 65535 || uint64_t(scale) * __gif_h > 65535) {
    debug::w_log("Couldn't make gif, scaled size is too big.");
    return;
  }
  std::string out = file::get_path(path, ".gif", false, true);
  if (out.empty()) return;  // the resolver has reported why
  if (!bytes::ends_with(out, ".gif")) out += ".gif";
  std::vector<const uint8_t*> frames;
  for (uint32_t i = 0, n = giflen(); i < n; ++i) frames.push_back(frame(i));
  std::string gif = _gif_file(frames, __gif_w, __gif_h, scale, __plt, __pltlen, __gif_ft);
  // Through the save writer: a GIF of the same name is replaced only once the new one is whole.
  bool opened = false;
  int err = 0;
  if (!file::_write_file(out, gif, &opened, &err)) {
    debug::w_log(opened ? "Failed to write gif file " + out + "." : std::string("Failed to create gif file."));
    return;
  }
  debug::log("Done writing gif file " + out + "!");
}

}  // namespace pimlo::gfx
