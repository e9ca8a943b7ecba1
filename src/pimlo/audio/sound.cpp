// Sounds: the sound records and the two tables that hold them by name
// (sound effects, music), loading from WAV (decoded by SDL) or MP3 (mp3.cpp)
// through the files module's resource reader, replacing, unloading, own
// volumes and lengths. Globals: the tables and their free decimal names.
// Called by the audio script API and by reset_audio (audio.cpp).
#include <SDL.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "pimlo/base/bytes.h"
#include "pimlo/base/debug.h"
#include "pimlo/base/names.h"
#include "pimlo/file/file.h"
#include "pimlo/file/project.h"
#include "pimlo/audio/audio.h"
#include "pimlo/audio/shared.h"

namespace pimlo::audio {

std::unordered_map<std::string, sample_t> __sfx_map;    // sound effects by name
std::unordered_map<std::string, sample_t> __music_map;  // music by name
names::numbered_t __sfx_numbers;    // the decimal names of __sfx_map, for unnamed loads
names::numbered_t __music_numbers;  // the same for __music_map

namespace {

struct sdl_wav_deleter_t {
  void operator()(uint8_t* p) const { SDL_FreeWAV(p); }
};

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

// A sound file's bytes, read as every resource is: from the package (by the
// name as written, then with the extension) and else from the disk, or from
// the disk alone. `file` becomes the name messages quote. False after a
// report.
bool read_sound(std::string& file, const char* ext, bool disk_only, std::string& bytes) {
  pimlo::file::resource_t r = disk_only ? pimlo::file::_read_asset_file(file, ext)
                                        : pimlo::file::read_resource(file, ext, pimlo::file::resmode_e::asset);
  if (!r.found) return false;  // the resolver has reported it
  file = r.shown;
  if (r.error) {
    debug::w_log(pimlo::file::_unreadable(r.shown, r.error));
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

bool is_mp3(const std::string& file) { return bytes::ends_with(file, ".mp3"); }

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

void _clear_sounds_t() {
  __sfx_map.clear();
  __music_map.clear();
  __sfx_numbers.clear();
  __music_numbers.clear();
}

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

std::string newsfx(const std::string& file, const std::string& name, double volume) {
  return load(file, name, volume, false);
}
std::string newmus(const std::string& file, const std::string& name, double volume) {
  return load(file, name, volume, true);
}
void delsfx(const std::string& name) { unload(__sfx_map, __sfx_numbers, name, "sfx"); }
void delmus(const std::string& name) { unload(__music_map, __music_numbers, name, "music"); }

namespace {
// The length of the sound of that name in a table; 0 after a warning that
// names the table's kind ("Sfx", "Music") when there is none.
double length_in(const std::unordered_map<std::string, sample_t>& map, const std::string& name, const char* kind) {
  const sample_t* s = find(map, name);
  if (!s) {
    debug::w_log(std::string(kind) + " '" + name + "' doesn't exist.");
    return 0;
  }
  return length_of(*s);
}
}  // namespace

double sfxlen(const std::string& name) { return length_in(__sfx_map, name, "Sfx"); }
double muslen(const std::string& name) { return length_in(__music_map, name, "Music"); }

bool _wav_fromdata(std::string& file, sample_t& sample) {
  std::string bytes;
  return read_sound(file, ".wav", false, bytes) && wav_frombytes(bytes, file, sample);
}

bool _wav_fromfile(std::string& file, sample_t& sample) {
  std::string bytes;
  return read_sound(file, ".wav", true, bytes) && wav_frombytes(bytes, file, sample);
}

bool _mp3_fromdata(const std::string& file, sample_t& sample) {
  std::string shown = file, bytes;
  return read_sound(shown, ".mp3", false, bytes) && _mp3_fromrawdata(bytes, sample);
}

bool _mp3_fromfile(const std::string& file, sample_t& sample) {
  std::string shown = file, bytes;
  return read_sound(shown, ".mp3", true, bytes) && _mp3_fromrawdata(bytes, sample);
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

}  // namespace pimlo::audio
