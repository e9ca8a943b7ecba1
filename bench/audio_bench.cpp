// The mixer's cost for one second of audio with sixteen playing channels
// (assorted channel volumes, pans and own volumes, so every scaling step
// runs), beside a plain loop that sums sixteen 16-bit streams into one with
// clipping, in the same run. The mixer is called in device-sized buffers of
// 2048 frames, as SDL's audio thread calls it. A second figure plays the
// sixteen channels at assorted speeds, where frames are no longer read one
// after the other.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pimlo/audio/audio.h"
#include "pimlo/audio/audio_testing.h"
#include "bench_util.h"

using namespace pimlo;

namespace {

constexpr int rate = 44100;      // frames in one second of audio
constexpr int buffer = 2048;     // frames per device callback
constexpr int channels = 16;
constexpr int sound_frames = 2 * rate;  // long enough never to end while timed

// Noise of a moderate level: sixteen of them together pass the soft clip's
// knee now and then, as a busy mix does.
std::vector<int16_t> noise(uint32_t seed, size_t n) {
  std::vector<int16_t> out(n);
  for (int16_t& s : out) {
    seed = seed * 1664525u + 1013904223u;
    s = int16_t(int32_t(seed >> 16) % 12000 - 6000);
  }
  return out;
}

struct scene_t {
  audio::sample_t sounds[channels];  // each owns its frames, as a loaded sound does
  scene_t() {
    for (int i = 0; i < channels; ++i) {
      std::vector<int16_t> data = noise(uint32_t(i + 1), 2 * size_t(sound_frames));
      audio::sample_t& s = sounds[i];
      s.data = static_cast<int16_t*>(std::malloc(data.size() * sizeof(int16_t)));
      std::memcpy(s.data, data.data(), data.size() * sizeof(int16_t));
      s.frames = sound_frames;
      s.volume = uint8_t(i % 3 == 0 ? 128 : 96 + i);
      s.step = 0x10000;
      s.freq = rate;
    }
  }
  // Every channel from its start; `speeds` gives each its own speed.
  void start(bool speeds) {
    audio::__sfx_volume = 100;
    for (int i = 0; i < channels; ++i) {
      audio::play_t& c = audio::__channels[i];
      c = audio::play_t{};
      c.cur = &sounds[i];
      c.volume = uint8_t(i % 4 == 0 ? 128 : 40 + 5 * i);
      c.pan = int8_t(i * 17 % 255 - 127);
      c.speed = speeds ? uint32_t(0x8000 + 0x1800 * i) : 0x10000;
    }
  }
};

void mix_second(std::vector<int16_t>& out) {
  for (int f = 0; f < rate; f += buffer) {
    int n = f + buffer <= rate ? buffer : rate - f;
    audio::__mixer(nullptr, reinterpret_cast<uint8_t*>(out.data() + 2 * size_t(f)), n * 4);
  }
}

void mix_seconds(benchmark::State& st, bool speeds) {
  scene_t scene;
  std::vector<int16_t> out(2 * size_t(rate));
  for (auto _ : st) {
    scene.start(speeds);
    mix_second(out);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
}

void BM_mixer_16_channels(benchmark::State& st) { mix_seconds(st, false); }
BENCHMARK(BM_mixer_16_channels);

void BM_mixer_16_channels_pitched(benchmark::State& st) { mix_seconds(st, true); }
BENCHMARK(BM_mixer_16_channels_pitched);

__attribute__((noinline)) void plain_sum(const int16_t* const* streams, int16_t* out, size_t samples) {
  for (size_t i = 0; i < samples; ++i) {
    int32_t s = 0;
    for (int c = 0; c < channels; ++c) s += streams[c][i];
    out[i] = int16_t(s > 32767 ? 32767 : s < -32768 ? -32768 : s);
  }
}

void BM_plain_sum_16_streams(benchmark::State& st) {
  scene_t scene;
  const int16_t* streams[channels];
  for (int i = 0; i < channels; ++i) streams[i] = scene.sounds[i].data;
  std::vector<int16_t> out(2 * size_t(rate));
  for (auto _ : st) {
    plain_sum(streams, out.data(), out.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_plain_sum_16_streams);

}  // namespace

int main(int argc, char** argv) {
  bench::times_t t = bench::run_all(argc, argv);
  bench::print_ratio(t, "mixer, 16 channels, over plain sum of 16 streams", "BM_mixer_16_channels",
                     "BM_plain_sum_16_streams", "at most 2");
  bench::print_ratio(t, "mixer, 16 pitched channels, over plain sum of 16 streams",
                     "BM_mixer_16_channels_pitched", "BM_plain_sum_16_streams", "none; for information");
  benchmark::Shutdown();
  return 0;
}
