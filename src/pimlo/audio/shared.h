// What the audio files share and no other module uses: the channels, the
// volumes and the mix clock the mixer reads (defined with the device in
// audio.cpp), the sound tables (defined in sound.cpp), the device lock
// guard and the step for a rate, the volume conversion, the lookup in a
// sound table and the emptying of both tables. Included by the audio files.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>

#include "pimlo/audio/audio.h"

namespace pimlo::audio {

extern play_t __channels[channel_count];  // the sixteen channels the mixer reads
extern uint8_t __sfx_volume;              // global volumes, 0 to 128
extern uint8_t __music_volume;
extern double __mix_time;                 // engine clock at the last mixer callback
extern int32_t __use_freq;                // the device's rate in Hz; sounds are converted to it
extern std::unordered_map<std::string, sample_t> __sfx_map;    // sounds by name
extern std::unordered_map<std::string, sample_t> __music_map;  // music by name

// Holds the device lock for its scope, unless the script holds it already
// (or there is no device, hence no audio thread).
struct guard_t {
  bool held;
  guard_t();
  ~guard_t();
  guard_t(const guard_t&) = delete;
  guard_t& operator=(const guard_t&) = delete;
};

// A script volume (0 to 1) as 0 to 128. NaN reads as 0; the value is clamped
// before it is converted.
inline uint8_t to_volume(double v) {
  if (!(v > 0)) return 0;
  return v >= 1 ? 128 : uint8_t(v * 128);
}

// Source frames per device frame for a sound of `rate` Hz, in 16.16.
uint32_t step_for(int64_t rate);

// The record stored under name in a sound table, or null.
template <class map_t>
const typename map_t::mapped_type* find(map_t& map, const std::string& name) {
  auto it = map.find(name);
  return it == map.end() ? nullptr : &it->second;
}

// Caller holds the device lock, or the device has not started. Unloads every
// sound and empties both tables (no channel may point at them).
void _clear_sounds_t();

}  // namespace pimlo::audio
