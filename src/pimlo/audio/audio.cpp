// Audio: the SDL audio device and its driver fallback, the sixteen channels
// and the global volumes, and the operations that start, queue, stop and set
// sounds on them (the mixer that plays them is mixer.cpp, the sounds
// sound.cpp). Called by the core's start-up, reset and shut-down, by the
// script runtime's stop and by the audio script API. The main thread writes
// channels, volumes and sound records only under the device lock (guard_t),
// which the script may also hold (lockaudio); functions ending in _t expect
// the caller to hold it.
#include "pimlo/audio/audio.h"
#include "pimlo/audio/audio_testing.h"

#include <SDL.h>
#include <mpg123.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "pimlo/base/debug.h"
#include "pimlo/base/time.h"
#include "pimlo/audio/shared.h"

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

guard_t::guard_t() : held(!__lock && __sdl_devid != 0) {
  if (held) SDL_LockAudioDevice(__sdl_devid);
}
guard_t::~guard_t() {
  if (held) SDL_UnlockAudioDevice(__sdl_devid);
}

uint32_t step_for(int64_t rate) {
  if (rate == __use_freq) return 0x10000;
  int64_t s = rate * 65536 / __use_freq;
  return s > int64_t(UINT32_MAX) ? UINT32_MAX : uint32_t(s);
}

namespace {

// Script numbers to channel settings. NaN reads as 0; every value is clamped
// before it is converted (volumes: to_volume).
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

// Caller holds the device lock. Every channel idle.
void _silence_t() {
  for (play_t& c : __channels) {
    c.cur = c.next = c.queued = nullptr;
    c.music = false;
  }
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
  mpg123_init();  // the MP3 decoder of mp3.cpp
  _clear_sounds_t();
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
  _clear_sounds_t();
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

}  // namespace pimlo::audio
