// Audio: the device and its driver fallback, sixteen channels (audio.cpp)
// summed by a mixer on SDL's audio thread (mixer.cpp), and the sounds they
// play (sound.cpp, MP3 decoding in mp3.cpp): sound effects from WAV, music
// from WAV or MP3, kept whole in memory in two tables by name.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace pimlo::audio {

// One loaded sound, stored by value in its table. It owns its frames and
// releases them when destroyed (or overwritten by a move): erasing a record
// from its table is what unloads it.
struct sample_t {
  int16_t* data = nullptr;  // interleaved frames, left then right; null for an empty sound
  uint32_t frames = 0;      // stereo frames; a play position at or past it ends the sound
  uint8_t volume = 0;       // own volume, 0 to 128, applied to every sample first
  uint32_t step = 0;        // 16.16 source frames per device frame
  int32_t freq = 0;         // rate of the stored frames in Hz
  bool sdl_owned = false;   // released with SDL's WAV release, else with free

  sample_t() = default;
  ~sample_t();
  sample_t(sample_t&& other) noexcept;
  sample_t& operator=(sample_t&& other) noexcept;
  sample_t(const sample_t&) = delete;
  sample_t& operator=(const sample_t&) = delete;
};

// One channel: idle (cur none, music false), a sound effect (cur set, music
// false), or a music channel that plays cur, crossfades into next and holds
// queued. The outgoing and the incoming music of a fade each keep their own
// loop flag. The mixer writes pos, next_pos, cur, next, queued, music,
// fade_ms and loop.
struct play_t {
  const sample_t* cur = nullptr;     // the sound playing
  bool music = false;                // loop, crossfade and queue rules apply
  uint64_t pos = 0;                  // 32.32 frames into cur
  uint32_t speed = 0x10000;          // 16.16; 0 makes the mixer skip the channel
  int8_t pan = 0;                    // -127 (left) to 127 (right)
  uint8_t volume = 0;                // 128 and above: full, no scaling
  bool loop = false;                 // cur restarts at frame 0 when it ends
  uint32_t fade_ms = 0;              // crossfade length; 0: none under way
  uint32_t fade_start = 0;           // tick at which the crossfade began
  uint64_t next_pos = 0;             // 32.32 frames into next
  const sample_t* next = nullptr;    // music fading in
  bool next_loop = false;            // next restarts at frame 0 when it ends; loop's value after the fade
  const sample_t* queued = nullptr;  // music that follows cur when it ends
};

constexpr int channel_count = 16;
// A sync channel of `music` that asks for no sync (any value outside -1..15).
constexpr int8_t no_sync = 127;

// Lifecycle. init_audio opens the device (any driver but the disk and dummy
// ones, unless SDL_AUDIODRIVER names them) and runs silent without one.
void init_audio(double sfx_volume, double music_volume);
void reset_audio();  // silences every channel and unloads every sound
void shutdown_audio();
void stop_audio();  // silences every channel; sounds stay loaded

// The script's hold on the device lock; while held the mixer waits.
void lockaudio();
void unlockaudio();

// Global volumes, 0 to 1 in steps of 1/128.
void sfxvol(double volume);
double sfxvol();
void musvol(double volume);
double musvol();
// Own volume of a loaded sound; an unknown name does nothing.
void sfxvol(double volume, const std::string& name);
void musvol(double volume, const std::string& name);

// Channel numbers are signed bytes: -1 asks for a channel to be chosen (and
// is the result when nothing was played), 0 to 15 name one.
// Caller holds the device lock. Chooses a channel for `channel` (see the
// .cpp) and writes the number chosen back; null when none.
play_t* _find_channel(int8_t& channel);
int8_t sfx(const std::string& name, int8_t channel);
int8_t sfx(const std::string& name, int8_t channel, double volume, double pan, double speed);
void music();  // stops every music channel
int8_t music(const std::string& name, int8_t channel, bool loop, double fade, int8_t sync, double offset);
int8_t nxtmusic(const std::string& name, int8_t channel, bool loop);

// Channel settings; numbers outside 0 to 15 are skipped. A list takes the
// lock once for all its channels.
void chnl_speed(const std::vector<int32_t>& channels, double speed);
void chnl_volume(const std::vector<int32_t>& channels, double volume);
void chnl_pan(const std::vector<int32_t>& channels, double pan);
// Setting by name ("volume", "pan" or "speed"): any other name is an error
// report. An empty list does nothing at all.
void chnlfx(const std::vector<int32_t>& channels, const std::string& setting, double value);
// Seconds played of the channel's sound, moving on smoothly between mixer
// callbacks; 0 when idle or outside 0 to 15.
double chnl_prog(int32_t channel);

// The device callback (SDL's audio thread): sums the channels into signed
// 16-bit stereo. Never logs, allocates or locks.
void __mixer(void* unused, uint8_t* stream, int len);

// Sounds. The loaders return the name the sound is stored under, or "".
std::string newsfx(const std::string& file, const std::string& name, double volume);
std::string newmus(const std::string& file, const std::string& name, double volume);
void delsfx(const std::string& name);
void delmus(const std::string& name);
double sfxlen(const std::string& name);
double muslen(const std::string& name);
// WAV from the package, else from disk (then `file` becomes the resolved
// path); fills the record or fails.
bool _wav_fromdata(std::string& file, sample_t& sample);
bool _wav_fromfile(std::string& file, sample_t& sample);
bool _mp3_fromdata(const std::string& file, sample_t& sample);
bool _mp3_fromfile(const std::string& file, sample_t& sample);
bool _mp3_fromrawdata(const std::string& bytes, sample_t& sample);
// Releases the frames and zeroes the record (its rate stays); the record's
// destructor does it too.
void _free_sample_t(sample_t& sample);

// What an MP3 decodes to: interleaved 16-bit samples (malloc'd, the caller
// frees them), their count over all channels, the channel count and rate.
struct mp3_info_t {
  int16_t* buffer = nullptr;
  size_t samples = 0;
  int channels = 0;
  int hz = 0;
};
// Decodes a whole MP3 held in memory. 0 on success, with no samples and a
// rate of 0 when no frame was found; else -1 (bad parameter), -2 (out of
// memory) or -5 (undecodable, or the format changed midway).
int _mp3_load_buf(const uint8_t* data, size_t size, mp3_info_t* info);

}  // namespace pimlo::audio
