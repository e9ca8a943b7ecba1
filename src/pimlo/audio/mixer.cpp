// The mixer: the device callback that SDL's audio thread runs, summing the
// sixteen channels of audio.cpp into signed 16-bit stereo with the global
// volumes. It reads the channels and the sounds they point to, moves their
// positions, ends, loops and queues their sounds, and writes __mix_time;
// it never logs, allocates or locks (the main thread holds the device lock).
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "pimlo/base/time.h"
#include "pimlo/audio/shared.h"

namespace pimlo::audio {

namespace {

constexpr uint64_t frame_one = uint64_t(1) << 32;  // one frame in 32.32 positions

// Gain and pan of a channel as factors: x * mul >> shift for the volumes,
// then side * factor >> 7 for the pan (128 leaves a side exactly as it is).
struct gain_t {
  int32_t mul;
  int32_t shift;
  int32_t left;
  int32_t right;
};

gain_t gain_of(const play_t& c, uint8_t global) {
  gain_t g;
  if (c.volume >= 128) {
    g.mul = global;
    g.shift = 7;
  } else {
    g.mul = int32_t(c.volume) * global;
    g.shift = 14;
  }
  g.left = c.pan > 0 ? 127 - c.pan : 128;
  g.right = c.pan < 0 ? c.pan + 127 : 128;
  return g;
}

inline void add_frame(int32_t* acc, int32_t l, int32_t r, const gain_t& g) {
  acc[0] += ((l * g.mul) >> g.shift) * g.left >> 7;
  acc[1] += ((r * g.mul) >> g.shift) * g.right >> 7;
}

// Adds n frames of s read from pos, stepping inc, all inside the sound.
void add_run(int32_t* acc, const sample_t& s, uint64_t pos, uint64_t inc, int n, const gain_t& g) {
  const int32_t sv = s.volume;
  if (inc != frame_one) {
    for (int k = 0; k < n; ++k, pos += inc) {
      const int16_t* p = s.data + 2 * (pos >> 32);
      add_frame(acc + 2 * k, (p[0] * sv) >> 7, (p[1] * sv) >> 7, g);
    }
    return;
  }
  // At normal speed the frames are consecutive.
  const int16_t* p = s.data + 2 * (pos >> 32);
  int k = 0;
#if defined(__SSE2__)
  // Four frames at a time, one sample per 32-bit lane. Every value between
  // the steps fits in 16 bits and every factor is at most 127 * 128, so a
  // lane multiplies exactly with _mm_madd_epi16 against the pair (factor, 0);
  // the arithmetic shifts floor as the scalar ones do.
  const __m128i own = _mm_set1_epi32(sv);
  const __m128i mul = _mm_set1_epi32(g.mul);
  const __m128i shift = _mm_cvtsi32_si128(g.shift);
  const __m128i side = _mm_setr_epi32(g.left, g.right, g.left, g.right);
  for (; k + 8 <= 2 * n; k += 8) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
    __m128i v[2] = {_mm_srai_epi32(_mm_unpacklo_epi16(x, x), 16), _mm_srai_epi32(_mm_unpackhi_epi16(x, x), 16)};
    for (int h = 0; h < 2; ++h) {
      __m128i y = _mm_srai_epi32(_mm_madd_epi16(v[h], own), 7);
      y = _mm_sra_epi32(_mm_madd_epi16(y, mul), shift);
      y = _mm_srai_epi32(_mm_madd_epi16(y, side), 7);
      auto* a = reinterpret_cast<__m128i*>(acc + k + 4 * h);
      _mm_storeu_si128(a, _mm_add_epi32(_mm_loadu_si128(a), y));
    }
  }
#endif
  for (; k < 2 * n; k += 2) add_frame(acc + k, (p[k] * sv) >> 7, (p[k + 1] * sv) >> 7, g);
}

// Caller: the mixer. The sound of a channel that is not crossfading ended.
void end_plain_t(play_t& c) {
  if (!c.music) {
    c.cur = nullptr;
  } else if (c.queued) {
    c.cur = c.queued;
    c.pos = 0;
    c.queued = nullptr;
  } else if (c.loop) {
    c.pos = 0;
  } else {
    c.cur = nullptr;
    c.music = false;
  }
}

// Caller: the mixer. Mixes frames [0, n) of a channel without a crossfade, in
// runs that end where the sound does. A position already past the end reads
// nothing: that frame is silent and the end rule applies to it.
void mix_plain_t(play_t& c, int32_t* acc, int n, uint8_t global) {
  gain_t g = gain_of(c, global);
  int k = 0;
  while (k < n && c.cur) {
    const sample_t& s = *c.cur;
    uint64_t end = uint64_t(s.frames) << 32;
    if (c.pos >= end) {
      end_plain_t(c);
      ++k;
      continue;
    }
    uint64_t inc = uint64_t(c.speed) * s.step;  // at most (2^32 - 1)^2: no overflow
    uint64_t left = end - c.pos;
    uint64_t readable = inc == 0 ? UINT64_MAX : (left - 1) / inc + 1;
    int m = readable < uint64_t(n - k) ? int(readable) : n - k;
    add_run(acc + 2 * k, s, c.pos, inc, m, g);
    k += m;
    if (uint64_t(m) == readable) {
      end_plain_t(c);  // the last frame read still counts
    } else {
      c.pos += uint64_t(m) * inc;  // below left: stays inside the sound
    }
  }
}

// Reads the frame of s at pos (0 past the end), scaled by the sound's own
// volume, and advances pos. True when the sound has ended.
bool read_advance(const sample_t& s, uint64_t& pos, uint32_t speed, int32_t& l, int32_t& r) {
  uint64_t end = uint64_t(s.frames) << 32;
  if (pos >= end) {
    l = r = 0;
    return true;
  }
  const int16_t* p = s.data + 2 * (pos >> 32);
  l = (p[0] * int32_t(s.volume)) >> 7;
  r = (p[1] * int32_t(s.volume)) >> 7;
  uint64_t inc = uint64_t(speed) * s.step;
  if (inc >= end - pos) return true;
  pos += inc;
  return false;
}

// Caller: the mixer. Mixes frames [0, n) of a crossfading music channel, frame
// by frame; once the fade is over the rest goes through mix_plain_t. `now` is
// the tick of this callback.
void mix_fade_t(play_t& c, int32_t* acc, int n, uint8_t global, uint32_t now) {
  gain_t g = gain_of(c, global);
  uint32_t t = now - c.fade_start;
  for (int k = 0; k < n; ++k) {
    int32_t cl = 0, cr = 0, nl = 0, nr = 0;
    if (c.cur && read_advance(*c.cur, c.pos, c.speed, cl, cr)) {
      // During a fade the queued music waits for the incoming one, and the
      // outgoing one keeps its own loop flag.
      if (c.loop) {
        c.pos = 0;
      } else {
        c.cur = nullptr;
      }
    }
    if (c.next && read_advance(*c.next, c.next_pos, c.speed, nl, nr)) {
      if (c.queued) {
        c.next = c.queued;
        c.next_pos = 0;
        c.queued = nullptr;
      } else if (c.next_loop) {
        c.next_pos = 0;
      } else {
        c.next = nullptr;
        if (!c.cur) c.music = false;
      }
    }
    if (t < c.fade_ms) {
      // Signed and 64-bit: the difference is often negative, and a long
      // fade times a full-scale difference passes 32 bits.
      int64_t d = c.fade_ms;
      add_frame(acc + 2 * k, cl + int32_t(int64_t(nl - cl) * t / d), cr + int32_t(int64_t(nr - cr) * t / d), g);
      if (!c.music) return;
      continue;
    }
    c.cur = c.next;
    c.pos = c.next_pos;
    c.loop = c.next_loop;
    c.next = nullptr;
    c.fade_ms = 0;
    if (!c.cur) c.music = false;
    add_frame(acc + 2 * k, nl, nr, g);
    if (c.music) mix_plain_t(c, acc + 2 * (k + 1), n - k - 1, global);
    return;
  }
}

// The curve is continuous at +-28672 and stays inside 16 bits for any sum of
// sixteen channels.
inline int16_t soft_clip(int32_t s) {
  if (s > 0x7000) return int16_t(0x8000 - 0x1000000 / (s - 0x6000));
  if (s < -0x7000) return int16_t(0x1000000 / (-s - 0x6000) - 0x8000);
  return int16_t(s);
}

}  // namespace

// The sum runs channel by channel over blocks of frames into 32-bit
// accumulators, which gives the same integers as frame by frame: channels
// only meet in the sum. The fade tick is read once per callback.
void __mixer(void*, uint8_t* stream, int len) {
  constexpr int block = 256;
  std::memset(stream, 0, size_t(len > 0 ? len : 0));
  __mix_time = time::t();
  uint32_t now = time::__tick();
  int frames = len / 4;
  auto* out = reinterpret_cast<int16_t*>(stream);
  int32_t acc[2 * block];
  for (int f = 0; f < frames; f += block) {
    int n = std::min(block, frames - f);
    std::fill(acc, acc + 2 * n, 0);
    for (play_t& c : __channels) {
      if (c.speed == 0) continue;
      if (c.music) {
        if (c.fade_ms) {
          mix_fade_t(c, acc, n, __music_volume, now);
        } else {
          mix_plain_t(c, acc, n, __music_volume);
        }
      } else if (c.cur) {
        mix_plain_t(c, acc, n, __sfx_volume);
      }
    }
    for (int i = 0; i < 2 * n; ++i) out[2 * f + i] = soft_clip(acc[i]);
  }
}

}  // namespace pimlo::audio
