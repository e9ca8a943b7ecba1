// What the audio files share and no other module uses: the device lock
// guard and the step for a rate (defined with the device in audio.cpp), the
// volume conversion, the lookup in a sound table and the emptying of both
// tables (defined with them in sound.cpp). Included by audio.cpp, sound.cpp
// and mp3.cpp; it needs nothing of audio.h, which they include themselves.
#pragma once
#include <cstdint>
#include <string>

namespace pimlo::audio {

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
