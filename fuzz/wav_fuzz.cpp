// WAV sounds: the file is served from a game package, as a game's would be,
// and loaded as a sound effect (decoded, converted to 16-bit stereo at the
// device rate, its trailing silence cut); every frame the record claims is
// then read, so that a count beyond the frames held shows.
//
// Two kinds of file are skipped, each only a large allocation made on
// purpose: one whose format or data chunk declares more than 1 MiB (SDL's
// reader makes room for the declared length before reading, whatever the
// file holds), and one whose lowest declared rate would make its
// conversion larger than 64 MiB (a sound of a few hertz raised to the
// device rate).
#include <cstring>

#include "fuzz_util.h"
#include "pimlo/file/project.h"
#include "pimlo/audio/audio.h"
#include "pimlo/audio/audio_testing.h"

namespace {

namespace audio = pimlo::audio;

uint32_t le32(const std::string& bytes, size_t at) {
  uint32_t v;
  std::memcpy(&v, bytes.data() + at, 4);
  return v;
}

// Walks the chunks from `at` as the reader steps through them (a chunk's
// data padded to an even length), to the end of the bytes: whether one the
// reader loads whole ("fmt " or "data") declares more than `most` bytes;
// lowers `lowest_rate` to each rate a "fmt " chunk declares.
bool declares_more(const std::string& bytes, uint64_t at, uint32_t most, uint32_t* lowest_rate) {
  for (; at + 8 <= bytes.size();) {
    uint32_t length = le32(bytes, size_t(at) + 4);
    bool fmt = bytes.compare(size_t(at), 4, "fmt ") == 0;
    if ((fmt || bytes.compare(size_t(at), 4, "data") == 0) && length > most) return true;
    if (fmt && at + 16 <= bytes.size()) {
      uint32_t rate = le32(bytes, size_t(at) + 12);  // after the format tag and the channel count
      if (*lowest_rate == 0 || rate < *lowest_rate) *lowest_rate = rate;
    }
    at += 8 + uint64_t(length) + (length & 1);
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::quiet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;  // an empty package entry sends the loader to the disk
  const std::string bytes = fuzz::text(data, size);
  // The chunks follow the 12-byte RIFF header, or a bare "WAVE" (the
  // reader takes a file without the RIFF header too).
  uint32_t rate = 0;
  if (declares_more(bytes, 12, 1 << 20, &rate) || declares_more(bytes, 4, 1 << 20, &rate)) return 0;
  // At most 4-bit samples of one channel: 8 output bytes per input byte, per
  // device frame each source frame becomes.
  if (rate > 0 && uint64_t(size) * 8 * (uint64_t(audio::__use_freq) / rate + 1) > (uint64_t(64) << 20)) return 0;
  if (!fuzz::package("f.wav", bytes)) return 0;
  if (audio::newsfx("f.wav", "s", 1) == "s") {
    fuzz::read_sound(audio::__sfx_map.at("s"));
    audio::sfxlen("s");
    audio::delsfx("s");
  }
  pimlo::file::closeprj();
  return 0;
}
