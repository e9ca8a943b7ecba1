// MP3 music: the file is served from a game package, as a game's would be,
// and loaded as music through the engine's decoding function over libmpg123
// (decoded whole, mono widened to stereo); every frame the record claims is
// then read, so that a count beyond the frames held shows.
#include <mpg123.h>

#include "fuzz_util.h"
#include "pimlo/file/project.h"
#include "pimlo/audio/audio.h"
#include "pimlo/audio/audio_testing.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::quiet();
  mpg123_init();  // as the audio start-up does
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace audio = pimlo::audio;
  if (size == 0) return 0;  // an empty package entry sends the loader to the disk
  if (!fuzz::package("f.mp3", fuzz::text(data, size))) return 0;
  if (audio::newmus("f.mp3", "m", 1) == "m") {
    fuzz::read_sound(audio::__music_map.at("m"));
    audio::muslen("m");
    audio::delmus("m");
  }
  pimlo::file::closeprj();
  return 0;
}
