// Audio. Owns the SDL audio device, the sixteen channels and the mixer that
// sums them on SDL's audio thread, the global volumes, and the two tables of
// loaded sounds (WAV through SDL, MP3 through libmpg123). Called by the core's
// start-up, reset and shut-down, by the script runtime's stop and by the audio
// script API. The main thread writes channels, volumes and sound records only
// under the device lock (guard_t), which the script may also hold
// (lockaudio); functions ending in _t expect the caller to hold it.
#include "pimlo/audio/audio.h"

#include <SDL.h>
#include <mpg123.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "pimlo/base/debug.h"
#include "pimlo/base/names.h"
#include "pimlo/base/time.h"
#include "pimlo/file/file.h"
#include "pimlo/file/project.h"

namespace pimlo::audio {

play_t __channels[channel_count];                       // the channels 0 to 15
uint8_t __sfx_volume = 128;                             // global sound-effect volume, 0 to 128
uint8_t __music_volume = 128;                           // global music volume, 0 to 128
bool __lock = false;                                    // the script holds the device lock
double __mix_time = 0;                                  // engine clock at the last mixer callback
int32_t __use_freq = 44100;                             // the device's rate in Hz
uint16_t __use_samples = 2048;                          // frames per device buffer
uint32_t __sdl_devid = 0;                               // the open device; 0 when none
bool __init = false;                                    // the subsystem has started
std::unordered_map<std::string, sample_t> __sfx_map;    // sound effects by name
std::unordered_map<std::string, sample_t> __music_map;  // music by name
names::numbered_t __sfx_numbers;    // the decimal names of __sfx_map, for unnamed loads
names::numbered_t __music_numbers;  // the same for __music_map

namespace {

constexpr uint64_t frame_one = uint64_t(1) << 32;  // one frame in 32.32 positions

// Holds the device lock for its scope, unless the script holds it already
// (or there is no device, hence no audio thread).
struct guard_t {
  bool held;
  guard_t() : held(!__lock && __sdl_devid != 0) {
    if (held) SDL_LockAudioDevice(__sdl_devid);
  }
  ~guard_t() {
    if (held) SDL_UnlockAudioDevice(__sdl_devid);
  }
  guard_t(const guard_t&) = delete;
  guard_t& operator=(const guard_t&) = delete;
};

// Script numbers to channel settings. NaN reads as 0; every value is clamped
// before it is converted.
uint8_t to_volume(double v) {
  if (!(v > 0)) return 0;
  return v >= 1 ? 128 : uint8_t(v * 128);
}
int8_t to_pan(double p) {
  if (!(p == p)) return 0;
  return int8_t(std::clamp(p, -1.0, 1.0) * 127);
}
uint32_t to_speed(double s) {
  if (!(s > 0)) return 0;
  return s >= 65535 ? 65535u << 16 : uint32_t(s * 65536);
}
// A fade of zero, below zero or under half a millisecond is no fade.
uint32_t to_fade_ms(double seconds) {
  double ms = std::round(seconds * 1000);
  if (!(ms > 0)) return 0;
  return ms >= 4294967295.0 ? UINT32_MAX : uint32_t(ms);
}
// Seconds into a sound of `rate` Hz as a 32.32 position; an offset past what
// 64 bits hold is past the end of any sound anyway.
uint64_t to_position(double seconds, int32_t rate) {
  double p = seconds * rate * 4294967296.0;
  if (!(p > 0)) return 0;
  return p >= 18446744073709551615.0 ? UINT64_MAX : uint64_t(p);
}
// Source frames per device frame for a sound of `rate` Hz, in 16.16.
uint32_t step_for(int64_t rate) {
  if (rate == __use_freq) return 0x10000;
  int64_t s = rate * 65536 / __use_freq;
  return s > int64_t(UINT32_MAX) ? UINT32_MAX : uint32_t(s);
}

// --- the mixer ------------------------------------------------------------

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

// --- channels -------------------------------------------------------------

// Caller holds the device lock. Clears every reference to s: a channel that
// plays it falls silent, a music channel loses it as current, incoming or
// queued music.
void _unlink_t(const sample_t* s) {
  for (play_t& c : __channels) {
    if (c.cur == s) c.cur = nullptr;
    if (c.next == s) c.next = nullptr;
    if (c.queued == s) c.queued = nullptr;
  }
}

// Caller holds the device lock. Every channel idle.
void _silence_t() {
  for (play_t& c : __channels) {
    c.cur = c.next = c.queued = nullptr;
    c.music = false;
  }
}

const sample_t* find(std::unordered_map<std::string, sample_t>& map, const std::string& name) {
  auto it = map.find(name);
  return it == map.end() ? nullptr : &it->second;
}

template <typename F>
void set_channels(const std::vector<int32_t>& channels, F set) {
  guard_t g;
  for (int32_t c : channels) {
    if (c >= 0 && c < channel_count) set(__channels[c]);
  }
}

// --- the device -----------------------------------------------------------

// The fallback never lands on the disk driver (it would fill the game's folder
// with raw audio) nor on the dummy one (no sound while claiming some), unless
// SDL_AUDIODRIVER, a comma-separated list, asks for it.
bool driver_allowed(const char* driver) {
  if (SDL_strcasecmp(driver, "disk") != 0 && SDL_strcasecmp(driver, "dummy") != 0) return true;
  const char* asked = SDL_getenv("SDL_AUDIODRIVER");
  if (!asked) return false;
  size_t n = std::strlen(driver);
  for (const char* p = asked; *p;) {
    const char* e = std::strchr(p, ',');
    size_t len = e ? size_t(e - p) : std::strlen(p);
    if (len == n && SDL_strncasecmp(p, driver, n) == 0) return true;
    if (!e) break;
    p = e + 1;
  }
  return false;
}

SDL_AudioDeviceID open_device(SDL_AudioSpec& got) {
  SDL_AudioSpec want;
  SDL_zero(want);
  want.freq = 44100;
  want.format = AUDIO_S16LSB;
  want.channels = 2;
  want.samples = 2048;
  want.callback = __mixer;
  want.userdata = nullptr;
  return SDL_OpenAudioDevice(nullptr, 0, &want, &got, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
}

// --- sounds ---------------------------------------------------------------

struct sdl_wav_deleter_t {
  void operator()(uint8_t* p) const { SDL_FreeWAV(p); }
};
struct free_deleter_t {
  void operator()(void* p) const { std::free(p); }
};
struct mpg123_deleter_t {
  void operator()(mpg123_handle* h) const { mpg123_delete(h); }
};

bool read_disk(const std::string& path, std::string& bytes) {
  int err = 0;
  if (file::_read_file(path, bytes, &err)) return true;
  debug::w_log("Could not open file '" + path + "': " + std::strerror(err) + ".");
  return false;
}

// A sound's bytes through the engine's resource reader (the package, else
// the disk); `file` becomes the name messages quote. False after a report.
bool read_resource(std::string& file, const char* ext, std::string& bytes) {
  pimlo::file::resource_t r = pimlo::file::read_resource(file, ext, pimlo::file::resmode_e::asset);
  if (!r.found) return false;  // the resolver has reported it
  file = r.shown;
  if (r.error) {
    debug::w_log("Could not open file '" + r.shown + "': " + pimlo::file::_read_error_text(r.error) + ".");
    return false;
  }
  bytes = std::move(r.bytes);
  return true;
}

// Decodes WAV bytes into s; `shown` names the file in the warning.
bool wav_frombytes(const std::string& bytes, const std::string& shown, sample_t& s) {
  if (bytes.size() > size_t(INT_MAX)) {
    debug::w_log("Failed to load WAV " + shown + ": the file is too large.");
    return false;
  }
  SDL_AudioSpec spec;
  uint8_t* raw = nullptr;
  Uint32 len = 0;
  if (!SDL_LoadWAV_RW(SDL_RWFromConstMem(bytes.data(), int(bytes.size())), 1, &spec, &raw, &len)) {
    debug::w_log("Failed to load WAV " + shown + ": " + SDL_GetError());
    return false;
  }
  std::unique_ptr<uint8_t, sdl_wav_deleter_t> buf(raw);
  if (spec.format == AUDIO_S16LSB && spec.channels == 2) {
    s.frames = len / 4;
    s.freq = spec.freq;
    s.step = step_for(spec.freq);
  } else {
    SDL_AudioCVT cvt;
    if (SDL_BuildAudioCVT(&cvt, spec.format, spec.channels, spec.freq, AUDIO_S16LSB, 2, __use_freq) < 0) {
      debug::w_log("Failed to load WAV " + shown + ": " + SDL_GetError());
      return false;
    }
    // Whole source frames, and whole multiples of 4 bytes.
    uint32_t frame = uint32_t(SDL_AUDIO_BITSIZE(spec.format) / 8) * std::max<uint32_t>(spec.channels, 1);
    uint32_t unit = frame % 4 == 0 ? frame : frame % 2 == 0 ? frame * 2 : frame * 4;
    uint64_t whole = len / unit * uint64_t(unit);
    uint64_t room = whole * uint64_t(std::max(cvt.len_mult, 1));
    if (room > uint64_t(INT_MAX)) {
      debug::w_log("Failed to load WAV " + shown + ": the converted sound is too large.");
      return false;
    }
    cvt.len = int(whole);
    cvt.len_cvt = cvt.len;
    if (cvt.needed) {
      auto* grown = static_cast<uint8_t*>(SDL_realloc(buf.get(), size_t(room) ? size_t(room) : 1));
      if (!grown) {
        debug::w_log("Failed to load WAV " + shown + ": out of memory.");
        return false;
      }
      buf.release();
      buf.reset(grown);
      cvt.buf = grown;
      if (SDL_ConvertAudio(&cvt) < 0) {
        debug::w_log("Failed to load WAV " + shown + ": " + SDL_GetError());
        return false;
      }
      if (cvt.len_cvt > 0 && size_t(cvt.len_cvt) < size_t(room)) {
        if (auto* shrunk = static_cast<uint8_t*>(SDL_realloc(buf.get(), size_t(cvt.len_cvt)))) {
          buf.release();
          buf.reset(shrunk);
        }
      }
    }
    s.frames = uint32_t(cvt.len_cvt) / 4;
    s.freq = __use_freq;
    s.step = 0x10000;
  }
  s.data = reinterpret_cast<int16_t*>(buf.release());
  s.sdl_owned = true;
  return true;
}

bool is_mp3(const std::string& file) { return file.size() >= 4 && file.compare(file.size() - 4, 4, ".mp3") == 0; }

std::string load(const std::string& file, const std::string& name, double volume, bool is_music) {
  // The record owns its frames: an error that unwinds through here releases them.
  sample_t loaded;
  std::string shown = file;
  bool ok = is_music && is_mp3(file) ? _mp3_fromdata(file, loaded) : _wav_fromdata(shown, loaded);
  if (!ok) return "";
  const char* kind = is_music ? "music" : "sfx";
  if (!is_music) {
    while (loaded.frames > 1 && loaded.data[2 * (loaded.frames - 1)] == 0 &&
           loaded.data[2 * (loaded.frames - 1) + 1] == 0) {
      --loaded.frames;
    }
  }
  auto& map = is_music ? __music_map : __sfx_map;
  auto& numbers = is_music ? __music_numbers : __sfx_numbers;
  std::string key = name;
  if (key.empty()) {
    key = std::to_string(numbers.first_free(0));
  } else if (auto it = map.find(key); it != map.end()) {
    {
      guard_t g;
      _unlink_t(&it->second);
      map.erase(it);  // the record's destructor releases its frames
    }
    debug::w_log("Replacing previous '" + key + "' " + kind + ".");
  }
  loaded.volume = to_volume(volume);
  // A new record needs no lock: no channel can point at it yet.
  map.emplace(key, std::move(loaded));
  numbers.take(key);
  debug::log(std::string("Loaded ") + kind + " '" + key + "' from file '" + shown + "'");
  return key;
}

void unload(std::unordered_map<std::string, sample_t>& map, names::numbered_t& numbers, const std::string& name,
            const char* kind) {
  auto it = map.find(name);
  if (it == map.end()) {
    debug::w_log("Tried to unload inexistant " + std::string(kind) + " '" + name + "'.");
    return;
  }
  guard_t g;
  _unlink_t(&it->second);
  map.erase(it);  // the record's destructor releases its frames
  numbers.free(name);
}

double length_of(const sample_t& s) { return s.freq > 0 ? s.frames / double(s.freq) : 0; }

}  // namespace

// --- lifecycle --------------------------------------------------------------

void init_audio(double sfx_volume, double music_volume) {
  if (__init) return;
  SDL_AudioSpec got;
  SDL_zero(got);
  SDL_AudioDeviceID dev = open_device(got);
  if (!dev) {
    if (SDL_GetCurrentAudioDriver()) {
      debug::w_log(std::string("Failed to open device with default driver: ") + SDL_GetError());
    }
    for (int i = 1; i < SDL_GetNumAudioDrivers() && !dev; ++i) {
      const char* driver = SDL_GetAudioDriver(i);
      if (!driver || !driver_allowed(driver)) continue;
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      if (SDL_AudioInit(driver) == 0) dev = open_device(got);
      debug::log(dev ? std::string(driver) + " worked!"
                     : std::string(driver) + " does not work either: " + SDL_GetError());
    }
  }
  __sdl_devid = dev;
  if (dev) {
    __use_freq = got.freq;
    __use_samples = got.samples;
    debug::log("Successfully opened audio device");
    char* name = nullptr;
    SDL_AudioSpec info;
    if (SDL_GetDefaultAudioInfo(&name, &info, 0) == 0 && name) {
      debug::log(std::string("Device name: ") + name);
    } else {
      debug::log("Could not get device name.");
    }
    SDL_free(name);
    const char* driver = SDL_GetCurrentAudioDriver();
    debug::log(driver ? std::string("Driver: ") + driver : std::string("Could not get driver name."));
    debug::log("Frequency: " + std::to_string(got.freq));
    debug::log("Format: " + debug::hex(got.format, true, true));
    debug::log("Channels: " + std::to_string(got.channels));
    debug::log("Samples: " + std::to_string(got.samples));
  } else {
    // Silent from here on: every operation works on the channels as usual,
    // with the requested rate standing for an obtained one.
    __use_freq = 44100;
    __use_samples = 2048;
    // A machine without sound is no error: the game goes on, as the line says.
    debug::w_log(
        "Could not open audio device with any driver. Will keep on running as if everything was ok but no "
        "sound will play.");
  }
  mpg123_init();
  __sfx_map.clear();
  __music_map.clear();
  __sfx_numbers.clear();
  __music_numbers.clear();
  for (play_t& c : __channels) c = play_t{};
  __sfx_volume = to_volume(sfx_volume);
  __music_volume = to_volume(music_volume);
  __mix_time = time::t();
  __init = true;
  if (dev) SDL_PauseAudioDevice(dev, 0);
  debug::log("Audio system initialized.");
}

void reset_audio() {
  if (!__init) return;
  // A program that ends while holding the lock must not leave the next one
  // without sound.
  unlockaudio();
  guard_t g;
  _silence_t();
  __sfx_map.clear();
  __music_map.clear();
  __sfx_numbers.clear();
  __music_numbers.clear();
}

void stop_audio() {
  guard_t g;
  _silence_t();
}

void shutdown_audio() {
  if (!__init) return;
  // The device cannot close while the script holds its lock: closing waits
  // for the audio thread, which waits for the lock. That wait is most of a
  // run's shut-down (bench/quit_bench): SDL's thread finishes the buffer it
  // is sleeping through, then sleeps two more for the drain, paused or not,
  // and SDL_Quit would close the device the same way.
  unlockaudio();
  if (__sdl_devid) SDL_CloseAudioDevice(__sdl_devid);
  __sdl_devid = 0;
  reset_audio();
  __init = false;
  debug::log("Audio system shut down.");
}

void lockaudio() {
  if (__lock) return;
  if (__sdl_devid) SDL_LockAudioDevice(__sdl_devid);
  __lock = true;
}

void unlockaudio() {
  if (!__lock) return;
  if (__sdl_devid) SDL_UnlockAudioDevice(__sdl_devid);
  __lock = false;
}

// --- volumes ----------------------------------------------------------------

void sfxvol(double volume) {
  guard_t g;
  __sfx_volume = to_volume(volume);
}
double sfxvol() { return __sfx_volume / 128.0; }
void musvol(double volume) {
  guard_t g;
  __music_volume = to_volume(volume);
}
double musvol() { return __music_volume / 128.0; }

void sfxvol(double volume, const std::string& name) {
  auto it = __sfx_map.find(name);
  if (it == __sfx_map.end()) return;
  guard_t g;
  it->second.volume = to_volume(volume);
}
void musvol(double volume, const std::string& name) {
  auto it = __music_map.find(name);
  if (it == __music_map.end()) return;
  guard_t g;
  it->second.volume = to_volume(volume);
}

// --- playing ----------------------------------------------------------------

// 0 to 15 name a channel whatever it plays, 16 and up none. A negative number
// takes the first idle channel not marked music, then the first idle one,
// then the sound effect with the fewest frames left (the lowest number on
// ties); when all sixteen play music there is none, and the number is 16.
play_t* _find_channel(int8_t& channel) {
  if (channel >= channel_count) return nullptr;
  if (channel >= 0) return &__channels[channel];
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < channel_count; ++i) {
      if (!__channels[i].cur && (pass == 1 || !__channels[i].music)) {
        channel = int8_t(i);
        return &__channels[i];
      }
    }
  }
  int best = -1;
  uint32_t fewest = 0;
  for (int i = 0; i < channel_count; ++i) {
    const play_t& c = __channels[i];
    if (c.music) continue;
    uint32_t left = c.cur->frames - uint32_t(c.pos >> 32);
    if (best < 0 || left < fewest) {
      best = i;
      fewest = left;
    }
  }
  channel = int8_t(best < 0 ? channel_count : best);
  return best < 0 ? nullptr : &__channels[best];
}

namespace {

int8_t start_sfx(const std::string& name, int8_t channel, uint8_t volume, int8_t pan, uint32_t speed) {
  const sample_t* s = find(__sfx_map, name);
  if (!s) {
    debug::w_log("Tried to play inexistant sfx '" + name + "'.");
    return -1;
  }
  guard_t g;
  play_t* c = _find_channel(channel);
  if (!c) return -1;
  c->music = false;
  c->cur = s;
  c->pos = 0;
  c->speed = speed;
  c->pan = pan;
  c->volume = volume;
  return channel;
}

}  // namespace

int8_t sfx(const std::string& name, int8_t channel) { return start_sfx(name, channel, 128, 0, 0x10000); }

int8_t sfx(const std::string& name, int8_t channel, double volume, double pan, double speed) {
  if (!(volume > 0) || !(speed > 0)) return -1;
  return start_sfx(name, channel, volume >= 1 ? 128 : uint8_t(volume * 128), to_pan(pan), to_speed(speed));
}

void music() {
  guard_t g;
  for (play_t& c : __channels) {
    if (!c.music) continue;
    c.cur = c.next = c.queued = nullptr;
    c.music = false;
  }
}

// An empty name starts silence: the channel's music stops, or fades out over
// the fade given.
int8_t music(const std::string& name, int8_t channel, bool loop, double fade, int8_t sync, double offset) {
  const sample_t* s = nullptr;
  if (!name.empty()) {
    s = find(__music_map, name);
    if (!s) {
      debug::w_log("Tried to play inexistant music '" + name + "'.");
      return -1;
    }
  }
  guard_t g;
  play_t* c = _find_channel(channel);
  if (!c) return -1;
  if (!c->music) {
    c->cur = nullptr;
    c->speed = 0x10000;
    c->pan = 0;
    c->volume = 128;
  }
  uint64_t start = s && offset > 0 ? to_position(offset, s->freq) : 0;
  c->music = true;
  c->queued = nullptr;
  c->fade_ms = to_fade_ms(fade);
  if (s && sync >= -1 && sync < channel_count) {
    const play_t& d = sync == -1 ? *c : __channels[sync];
    uint64_t with = sync != -1 && d.fade_ms ? d.next_pos : d.pos;
    uint64_t m = uint64_t(s->frames) << 32;
    if (m == 0) {
      start = 0;
    } else {
      // (start + with) mod m, without the sum overflowing.
      start %= m;
      with %= m;
      uint64_t sum = start + with;
      start = (sum < start || sum >= m) ? sum - m : sum;
    }
  }
  // The loop flag is the incoming music's: a fading music keeps its own until
  // the fade ends (a looping one fading out must not stop at its end).
  if (c->fade_ms) {
    c->next = s;
    c->next_loop = loop;
    c->fade_start = time::__tick();
    c->next_pos = start;
  } else {
    c->cur = s;
    c->loop = loop;
    c->next = nullptr;
    c->pos = start;
  }
  return channel;
}

int8_t nxtmusic(const std::string& name, int8_t channel, bool loop) {
  if (channel >= channel_count) {
    debug::w_log("nxtmusic call failed: " + std::to_string(channel) + " is not a valid channel.");
    return -1;
  }
  guard_t g;
  if (channel < 0) {
    for (int i = 0; i < channel_count && channel < 0; ++i) {
      if (__channels[i].music) channel = int8_t(i);
    }
  }
  // A music channel with nothing playing and nothing fading in would never
  // reach its queue: the music starts at once, as on any other channel.
  if (channel < 0 || !__channels[channel].music || (!__channels[channel].cur && !__channels[channel].fade_ms)) {
    return music(name, channel, loop, 0, no_sync, 0);
  }
  const sample_t* s = find(__music_map, name);
  if (!s) {
    debug::w_log("Tried to play inexistant music '" + name + "'.");
    return -1;
  }
  // The flag is the queued music's. During a fade the queue follows the
  // incoming music, whose flag it takes; the outgoing one keeps its own.
  play_t& c = __channels[channel];
  (c.fade_ms ? c.next_loop : c.loop) = loop;
  c.queued = s;
  return channel;
}

void chnl_speed(const std::vector<int32_t>& channels, double speed) {
  uint32_t v = to_speed(speed);
  set_channels(channels, [v](play_t& c) { c.speed = v; });
}
void chnl_volume(const std::vector<int32_t>& channels, double volume) {
  uint8_t v = to_volume(volume);
  set_channels(channels, [v](play_t& c) { c.volume = v; });
}
void chnl_pan(const std::vector<int32_t>& channels, double pan) {
  int8_t v = to_pan(pan);
  set_channels(channels, [v](play_t& c) { c.pan = v; });
}

void chnlfx(const std::vector<int32_t>& channels, const std::string& setting, double value) {
  if (channels.empty()) return;
  if (setting == "volume") {
    chnl_volume(channels, value);
  } else if (setting == "pan") {
    chnl_pan(channels, value);
  } else if (setting == "speed") {
    chnl_speed(channels, value);
  } else {
    debug::r_log(setting + " is not a valid parameter for chnlfx.");
  }
}

// Between callbacks the position moves on with the engine clock, by at most
// one buffer: the clock restarts at every run (so it can be behind the last
// callback's reading), and without a device nothing moves at all.
double chnl_prog(int32_t channel) {
  if (channel < 0 || channel >= channel_count) return 0;
  guard_t g;
  const play_t& c = __channels[channel];
  const sample_t* s = c.cur;
  uint64_t pos = c.pos;
  if (!s && c.music) {
    s = c.next;
    pos = c.next_pos;
  }
  if (!s || s->freq <= 0) return 0;
  double ahead = 0;
  if (__sdl_devid) ahead = std::clamp(time::t() - __mix_time, 0.0, double(__use_samples) / __use_freq);
  return pos / 4294967296.0 / s->freq + c.speed / 65536.0 * ahead;
}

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

// --- sounds -----------------------------------------------------------------

std::string newsfx(const std::string& file, const std::string& name, double volume) {
  return load(file, name, volume, false);
}
std::string newmus(const std::string& file, const std::string& name, double volume) {
  return load(file, name, volume, true);
}
void delsfx(const std::string& name) { unload(__sfx_map, __sfx_numbers, name, "sfx"); }
void delmus(const std::string& name) { unload(__music_map, __music_numbers, name, "music"); }

double sfxlen(const std::string& name) {
  const sample_t* s = find(__sfx_map, name);
  if (!s) {
    debug::w_log("Sfx '" + name + "' doesn't exist.");
    return 0;
  }
  return length_of(*s);
}
double muslen(const std::string& name) {
  const sample_t* s = find(__music_map, name);
  if (!s) {
    debug::w_log("Music '" + name + "' doesn't exist.");
    return 0;
  }
  return length_of(*s);
}

bool _wav_fromdata(std::string& file, sample_t& sample) {
  std::string bytes;
  if (!read_resource(file, ".wav", bytes)) return false;
  return wav_frombytes(bytes, file, sample);
}

bool _wav_fromfile(std::string& file, sample_t& sample) {
  std::string path = file::get_path(file, ".wav", false, false);
  if (path.empty()) return false;  // the resolver has reported it
  file = path;
  std::string bytes;
  return read_disk(path, bytes) && wav_frombytes(bytes, path, sample);
}

bool _mp3_fromdata(const std::string& file, sample_t& sample) {
  std::string shown = file, bytes;
  return read_resource(shown, ".mp3", bytes) && _mp3_fromrawdata(bytes, sample);
}

bool _mp3_fromfile(const std::string& file, sample_t& sample) {
  std::string path = file::get_path(file, ".mp3", false, false);
  if (path.empty()) return false;
  std::string bytes;
  return read_disk(path, bytes) && _mp3_fromrawdata(bytes, sample);
}

bool _mp3_fromrawdata(const std::string& bytes, sample_t& sample) {
  mp3_info_t info;
  int code = _mp3_load_buf(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &info);
  if (code < 0) {
    debug::r_log("Failed to load mp3 data: error code " + std::to_string(code));
    return false;
  }
  std::unique_ptr<int16_t, free_deleter_t> pcm(info.buffer);
  if (info.samples == 0 || info.hz <= 0) {
    sample = sample_t{};
    return true;
  }
  size_t frames = info.channels == 1 ? info.samples : info.samples / 2;
  if (info.channels == 1) {
    // Each mono sample goes to both sides.
    std::unique_ptr<int16_t, free_deleter_t> wide(static_cast<int16_t*>(std::malloc(frames * 4)));
    if (!wide) {
      debug::r_log("Failed to load mp3 data: error code -2");
      return false;
    }
    for (size_t i = 0; i < frames; ++i) wide.get()[2 * i] = wide.get()[2 * i + 1] = pcm.get()[i];
    pcm = std::move(wide);
  }
  sample = sample_t{};
  sample.data = pcm.release();
  sample.frames = uint32_t(frames);
  sample.freq = info.hz;
  sample.step = step_for(info.hz);
  return true;
}

sample_t::~sample_t() { _free_sample_t(*this); }

sample_t::sample_t(sample_t&& other) noexcept
    : data(std::exchange(other.data, nullptr)),
      frames(std::exchange(other.frames, 0)),
      volume(std::exchange(other.volume, 0)),
      step(std::exchange(other.step, 0)),
      freq(std::exchange(other.freq, 0)),
      sdl_owned(std::exchange(other.sdl_owned, false)) {}

sample_t& sample_t::operator=(sample_t&& other) noexcept {
  if (this != &other) {
    _free_sample_t(*this);
    data = std::exchange(other.data, nullptr);
    frames = std::exchange(other.frames, 0);
    volume = std::exchange(other.volume, 0);
    step = std::exchange(other.step, 0);
    freq = std::exchange(other.freq, 0);
    sdl_owned = std::exchange(other.sdl_owned, false);
  }
  return *this;
}

void _free_sample_t(sample_t& sample) {
  if (sample.sdl_owned) {
    SDL_FreeWAV(reinterpret_cast<uint8_t*>(sample.data));
  } else {
    std::free(sample.data);
  }
  sample.data = nullptr;
  sample.frames = 0;
  sample.volume = 0;
  sample.step = 0;
  sample.sdl_owned = false;
}

// libmpg123 behind the shape of a one-call decoder: the whole input is fed at
// once and read out as signed 16-bit samples at the stream's own rate and
// channel count. Gapless decoding (the library's default) drops the
// encoder's delay and padding when the file says how long they are.
int _mp3_load_buf(const uint8_t* data, size_t size, mp3_info_t* info) {
  if (!info || (!data && size)) return -1;
  *info = mp3_info_t{};
  int err = MPG123_OK;
  std::unique_ptr<mpg123_handle, mpg123_deleter_t> mh(mpg123_new(nullptr, &err));
  if (!mh) return err == MPG123_OUT_OF_MEM ? -2 : -1;
  mpg123_param(mh.get(), MPG123_ADD_FLAGS, MPG123_QUIET, 0);
  if (mpg123_format_none(mh.get()) != MPG123_OK ||
      mpg123_format2(mh.get(), 0, MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16) != MPG123_OK ||
      mpg123_open_feed(mh.get()) != MPG123_OK) {
    return -1;
  }
  if (size && mpg123_feed(mh.get(), data, size) != MPG123_OK) return -2;
  std::unique_ptr<int16_t, free_deleter_t> pcm;
  size_t cap = 0, used = 0;  // in samples
  long rate = 0;
  int channels = 0;
  for (;;) {
    if (cap - used < 8192) {
      size_t grown = cap ? cap * 2 : 65536;
      auto* p = static_cast<int16_t*>(std::realloc(pcm.get(), grown * sizeof(int16_t)));
      if (!p) return -2;
      pcm.release();
      pcm.reset(p);
      cap = grown;
    }
    size_t done = 0;
    int r = mpg123_read(mh.get(), reinterpret_cast<unsigned char*>(pcm.get() + used), (cap - used) * sizeof(int16_t),
                        &done);
    used += done / sizeof(int16_t);
    if (r == MPG123_NEW_FORMAT) {
      long rt = 0;
      int ch = 0, enc = 0;
      mpg123_getformat(mh.get(), &rt, &ch, &enc);
      if (rate && (rt != rate || ch != channels)) return -5;
      rate = rt;
      channels = ch;
    } else if (r == MPG123_NEED_MORE || r == MPG123_DONE) {
      break;  // the whole input is decoded
    } else if (r != MPG123_OK) {
      return r == MPG123_OUT_OF_MEM ? -2 : -5;
    }
  }
  if (used == 0 || rate <= 0 || channels <= 0) return 0;
  if (used / size_t(channels) > UINT32_MAX || rate > INT32_MAX) return -2;
  // The buffer grew by doubling: give back what the track did not fill.
  if (auto* p = static_cast<int16_t*>(std::realloc(pcm.get(), used * sizeof(int16_t)))) {
    pcm.release();
    pcm.reset(p);
  }
  info->buffer = pcm.release();
  info->samples = used - used % size_t(channels);
  info->channels = channels;
  info->hz = int(rate);
  return 0;
}

}  // namespace pimlo::audio
