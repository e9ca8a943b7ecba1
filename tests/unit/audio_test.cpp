// Audio: the mixer's arithmetic and its music state machine, called directly
// with hand-made channels; choosing channels; starting, queueing and setting
// sounds; loading WAV and MP3 from the package and the disk; and the audio
// script API's forms. The device is SDL's dummy one, held locked by the test
// (as a script's lockaudio would), so the audio thread never runs meanwhile.
// The engine headers come first: the test framework defines an assert macro.
#include "pimlo/base/time.h"
#include "pimlo/file/file.h"
#include "pimlo/file/project.h"
#include "pimlo/input/input.h"
#include "pimlo/audio/audio.h"
#include "pimlo/lua/lua.h"
#include "pimlo/audio/audio_testing.h"
#include "pimlo/lua/lua_testing.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "script_util.h"
#include "testutil.h"

namespace {

using namespace pimlo;
using audio::play_t;
using audio::sample_t;
using testutil::first;

uint32_t __now = 0;  // the fake millisecond tick
uint32_t fake_tick() { return __now; }

// A WAV file's bytes: PCM of any sample width and channel count.
std::string wav(int rate, int channels, int bits, const std::vector<int>& samples) {
  std::string data;
  for (int s : samples) {
    for (int b = 0; b < bits / 8; ++b) data += char((s >> (8 * b)) & 0xFF);
  }
  auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
  std::string fmt = u16(1) + u16(uint16_t(channels)) + u32(uint32_t(rate)) +
                    u32(uint32_t(rate * channels * bits / 8)) + u16(uint16_t(channels * bits / 8)) +
                    u16(uint16_t(bits));
  std::string body = "WAVEfmt " + u32(16) + fmt + "data" + u32(uint32_t(data.size())) + data;
  return "RIFF" + u32(uint32_t(body.size())) + body;
}

std::string fixture(const std::string& name) { return testutil::read_file(std::string(PIMLO_TEST_DATA) + "/audio/" + name); }

// A sound the test owns, left and right samples interleaved. The record owns
// its frames as a loaded one does (malloc'd, released when it goes).
struct sound_t {
  sample_t s;
  explicit sound_t(const std::vector<int16_t>& lr, uint8_t volume = 128, uint32_t step = 0x10000,
                   int32_t freq = 44100) {
    if (!lr.empty()) {
      s.data = static_cast<int16_t*>(std::malloc(lr.size() * sizeof(int16_t)));
      std::memcpy(s.data, lr.data(), lr.size() * sizeof(int16_t));
    }
    s.frames = uint32_t(lr.size() / 2);
    s.volume = volume;
    s.step = step;
    s.freq = freq;
  }
};

class AudioTest : public ::testing::Test, protected testutil::game_dirs_t {
 protected:
  AudioTest() : game_dirs_t("", "") {}
  void SetUp() override {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
    ASSERT_EQ(testutil::open_package(package_files()), "");
    audio::init_audio(1, 1);
    audio::lockaudio();
    time::__tick = fake_tick;
    __now = 1000;
    time::reset_time();
    cap.take();
  }
  void TearDown() override {
    // The test's own sounds are gone by now; the mixer may run once more
    // between the release of the lock and the closing of the device.
    for (play_t& p : audio::__channels) p = play_t{};
    audio::shutdown_audio();  // with the lock still held: must not wait on the audio thread
    time::__tick = saved_tick_;
    file::closeprj();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  virtual std::vector<file::prjentry_t> package_files() {
    return {{"main.lua", ""},
            {"a.wav", wav(44100, 2, 16, {100, -100, 200, -200, 300, -300})},
            {"b.wav", wav(44100, 2, 16, {7, 8, 0, 0, 0, 0})},
            {"zero.wav", wav(44100, 2, 16, {0, 0, 0, 0})},
            {"slow.wav", wav(22050, 2, 16, {1, 2, 3, 4})},
            {"tone.mp3", fixture("tone_22050_mono.mp3")}};
  }
  // n frames of the mixer's output, left and right interleaved.
  std::vector<int16_t> mix(int n) {
    std::vector<int16_t> out(2 * size_t(n));
    audio::__mixer(nullptr, reinterpret_cast<uint8_t*>(out.data()), n * 4);
    return out;
  }
  play_t& ch(int i) { return audio::__channels[i]; }
  // A channel playing s from its start at full volume, centre, normal speed.
  play_t& play(int i, const sound_t& s, bool music = false) {
    play_t& c = ch(i);
    c = play_t{};
    c.cur = &s.s;
    c.music = music;
    c.volume = 128;
    return c;
  }

  testutil::capture_t cap;
  time::tick_fn_t saved_tick_ = time::__tick;
};

// ---------------------------------------------------------------------------
// The mixer

TEST_F(AudioTest, MixerArithmetic) {
  sound_t loud({28672, -28672, 28673, -28673, 32767, -32767, -32768, 32767});
  sound_t neg({-20001, 20001});
  sound_t half_own({-20001, 20001}, 64);
  sound_t seq({10, -10, 20, -20, 30, -30, 40, -40, 50, -50});
  struct case_t {
    const char* what;
    std::function<void()> setup;
    int frames;
    std::vector<int16_t> want;
  } cases[] = {
      {"soft clip bends above 28672 only", [&] { play(0, loud); }, 4,
       {28672, -28672, 28673, -28673, 30720, -30720, -30720, 30720}},
      {"sixteen full-scale channels stay inside 16 bits",
       [&] {
         for (int i = 0; i < 16; ++i) play(i, loud).pos = uint64_t(2) << 32;
       },
       1, {32735, -32735}},
      {"channel volume floors", [&] { play(0, neg).volume = 64; }, 1, {-10001, 10000}},
      {"own volume floors", [&] { play(0, half_own); }, 1, {-10001, 10000}},
      {"global volume", [&] { play(0, neg), audio::__sfx_volume = 38; }, 1, {-5938, 5937}},
      {"volume and global volume together",
       [&] { play(0, neg).volume = 100, audio::__sfx_volume = 38; }, 1, {-4639, 4638}},
      {"pan left silences the right", [&] { play(0, neg).pan = -127; }, 1, {-20001, 0}},
      {"pan right silences the left", [&] { play(0, neg).pan = 127; }, 1, {0, 20001}},
      {"pan 63 halves the left", [&] { play(0, neg).pan = 63; }, 1, {-10001, 20001}},
      {"pan -63 halves the right", [&] { play(0, neg).pan = -63; }, 1, {-20001, 10000}},
      {"music uses the music volume",
       [&] { play(0, neg, true), audio::__music_volume = 64, audio::__sfx_volume = 0; }, 1,
       {-10001, 10000}},
      {"speed 0 is silent", [&] { play(0, seq).speed = 0; }, 2, {0, 0, 0, 0}},
      {"double speed skips frames", [&] { play(0, seq).speed = 0x20000; }, 3,
       {10, -10, 30, -30, 50, -50}},
      {"a sound effect ends after its last frame", [&] { play(0, seq).pos = uint64_t(3) << 32; }, 4,
       {40, -40, 50, -50, 0, 0, 0, 0}},
      {"channels add up", [&] { play(0, seq), play(5, seq), play(15, neg); }, 1,
       {-19981, 19981}},
  };
  for (const case_t& c : cases) {
    for (play_t& p : audio::__channels) p = play_t{};
    audio::__sfx_volume = audio::__music_volume = 128;
    c.setup();
    EXPECT_EQ(mix(c.frames), c.want) << c.what;
  }
}

// Every combination of own, channel and global volume and pan over a run long
// enough for the block path and its scalar tail, against the rules written
// out plainly here.
TEST_F(AudioTest, MixerRunsFollowTheRules) {
  std::vector<int16_t> lr = {32767, -32768, -32768, 32767, -1, 1, -20001, 20001, 12345, -12345};
  uint32_t seed = 7;
  while (lr.size() < 2 * 21) {
    seed = seed * 1664525u + 1013904223u;
    lr.push_back(int16_t(seed >> 16));
  }
  auto soft = [](int32_t s) {
    if (s > 28672) return 32768 - 16777216 / (s - 24576);
    if (s < -28672) return 16777216 / (-s - 24576) - 32768;
    return s;
  };
  for (int own : {0, 1, 64, 127, 128}) {
    sound_t snd(lr, uint8_t(own));
    for (int vol : {0, 1, 64, 127, 128, 200}) {
      for (int global : {0, 38, 128}) {
        for (int p : {-127, -63, -1, 0, 1, 63, 127}) {
          play(0, snd).volume = uint8_t(vol);
          ch(0).pan = int8_t(p);
          audio::__sfx_volume = uint8_t(global);
          std::vector<int16_t> want;
          for (size_t i = 0; i < lr.size(); ++i) {
            int32_t x = lr[i] * own >> 7;
            x = vol >= 128 ? x * global >> 7 : x * vol * global >> 14;
            if (i % 2 == 0 && p > 0) x = x * (127 - p) >> 7;
            if (i % 2 == 1 && p < 0) x = x * (p + 127) >> 7;
            want.push_back(int16_t(soft(x)));
          }
          ASSERT_EQ(mix(21), want) << own << " " << vol << " " << global << " " << p;
        }
      }
    }
  }
}

TEST_F(AudioTest, MixerPositions) {
  sound_t seq({10, -10, 20, -20, 30, -30});
  sound_t slow({1, 2, 3, 4, 5, 6}, 128, 0x8000, 22050);
  // Half speed through a half step: a quarter frame per output frame.
  play_t& c = play(0, slow);
  EXPECT_EQ(mix(3), (std::vector<int16_t>{1, 2, 1, 2, 3, 4}));
  c.speed = 0x8000;
  EXPECT_EQ(mix(4), (std::vector<int16_t>{3, 4, 3, 4, 5, 6, 5, 6}));
  EXPECT_EQ(c.pos, uint64_t(5) << 31);
  // Paused: silent, and the position stays; resumed where it stopped.
  c.speed = 0;
  EXPECT_EQ(mix(2), (std::vector<int16_t>{0, 0, 0, 0}));
  EXPECT_EQ(c.pos, uint64_t(5) << 31);
  c.speed = 0x10000;
  EXPECT_EQ(mix(3), (std::vector<int16_t>{5, 6, 0, 0, 0, 0}));
  EXPECT_EQ(c.cur, nullptr);
  // A sound that ends on the last frame of a callback is gone at the next.
  play(1, seq);
  mix(3);
  EXPECT_EQ(ch(1).cur, nullptr);
  // A speed so large that the position would wrap 64 bits ends the sound.
  play(2, seq).speed = 0xFFFF0000u;
  ch(2).pos = (uint64_t(2) << 32) + 5;
  sound_t huge({10, -10, 20, -20, 30, -30}, 128, UINT32_MAX);
  ch(2).cur = &huge.s;
  EXPECT_EQ(mix(2), (std::vector<int16_t>{30, -30, 0, 0}));
  // More frames than one internal block, across a sound's end.
  std::vector<int16_t> ramp;
  for (int i = 0; i < 700; ++i) ramp.push_back(int16_t(i)), ramp.push_back(int16_t(-i));
  sound_t long_one(ramp);
  play(3, long_one);
  std::vector<int16_t> out = mix(1000);
  for (int i = 0; i < 1000; ++i) {
    ASSERT_EQ(out[2 * i], i < 700 ? i : 0) << i;
    ASSERT_EQ(out[2 * i + 1], i < 700 ? -i : 0) << i;
  }
}

TEST_F(AudioTest, MusicEndsLoopsAndQueues) {
  sound_t a({1, -1, 2, -2});
  sound_t b({5, -5, 6, -6, 7, -7});
  sound_t empty({});
  auto left = [](const std::vector<int16_t>& lr) {
    std::vector<int16_t> l;
    for (size_t i = 0; i < lr.size(); i += 2) l.push_back(lr[i]);
    return l;
  };
  // Without loop and queue the music ends and frees the channel.
  play_t& c = play(0, a, true);
  EXPECT_EQ(left(mix(3)), (std::vector<int16_t>{1, 2, 0}));
  EXPECT_FALSE(c.music);
  EXPECT_EQ(c.cur, nullptr);
  // Looping restarts at frame 0 for ever.
  play(0, a, true).loop = true;
  EXPECT_EQ(left(mix(5)), (std::vector<int16_t>{1, 2, 1, 2, 1}));
  // The queued music follows on the frame after the last, then loops.
  play(0, a, true).queued = &b.s;
  c.loop = true;
  EXPECT_EQ(left(mix(9)), (std::vector<int16_t>{1, 2, 5, 6, 7, 5, 6, 7, 5}));
  EXPECT_EQ(c.cur, &b.s);
  EXPECT_EQ(c.queued, nullptr);
  // A music without frames, or started past its end, plays silence and
  // ends at once, or starts over at frame 0 when it loops.
  play(0, empty, true);
  EXPECT_EQ(left(mix(2)), (std::vector<int16_t>{0, 0}));
  EXPECT_FALSE(c.music);
  play(0, empty, true).loop = true;
  EXPECT_EQ(left(mix(3)), (std::vector<int16_t>{0, 0, 0}));
  EXPECT_TRUE(c.music);
  play(0, a, true).pos = uint64_t(9) << 32;
  c.loop = true;
  EXPECT_EQ(left(mix(4)), (std::vector<int16_t>{0, 1, 2, 1}));
  // A music channel without a sound adds nothing and stays a music channel.
  play(0, a, true).cur = nullptr;
  EXPECT_EQ(left(mix(2)), (std::vector<int16_t>{0, 0}));
  EXPECT_TRUE(c.music);
}

TEST_F(AudioTest, Crossfade) {
  // The outgoing music is louder than the incoming one, so the difference is
  // negative; 1000 - 2001 * t / 1000 shows truncation toward zero.
  sound_t hi({1000, 1000, 1000, 1000});
  sound_t lo({-1001, -1001, -1001, -1001});
  struct case_t {
    uint32_t t;
    int16_t want;
  } cases[] = {{0, 1000}, {1, 998}, {250, 500}, {500, 0}, {999, -998}, {1000, -1001}, {5000, -1001}};
  for (const case_t& k : cases) {
    play_t& c = play(0, hi, true);
    c.loop = true;
    c.next = &lo.s;
    c.fade_ms = 1000;
    c.fade_start = __now - k.t;
    std::vector<int16_t> out = mix(1);
    EXPECT_EQ(out[0], k.want) << "t = " << k.t;
    EXPECT_EQ(c.fade_ms != 0, k.t < 1000) << "t = " << k.t;
    if (k.t >= 1000) {
      EXPECT_EQ(c.cur, &lo.s);
      EXPECT_EQ(c.next, nullptr);
    }
  }
  // A fade far longer than 32-bit products allow.
  play_t& c = play(0, hi, true);
  c.loop = true;
  c.next = &lo.s;
  c.fade_ms = 4000000000u;
  c.fade_start = __now - 3000000000u;
  EXPECT_EQ(mix(1)[0], 1000 + int64_t(-2001) * 3000000000 / 4000000000);
  // Fading out into silence frees the channel once the fade is over.
  for (play_t& p : audio::__channels) p = play_t{};
  play_t& out = play(1, hi, true);
  out.loop = true;
  out.fade_ms = 1000;
  out.fade_start = __now - 500;
  EXPECT_EQ(mix(1)[0], 500);
  EXPECT_TRUE(out.music);
  __now += 500;
  EXPECT_EQ(mix(2), (std::vector<int16_t>{0, 0, 0, 0}));
  EXPECT_FALSE(out.music);
  EXPECT_EQ(out.cur, nullptr);
  // During a fade the incoming music takes the queue when it ends, and the
  // outgoing one stops at its end unless it loops.
  sound_t one({3, 3});
  play_t& q = play(2, one, true);
  q.next = &one.s;
  q.queued = &hi.s;
  q.fade_ms = 1000;
  q.fade_start = __now;
  mix(1);
  EXPECT_EQ(q.cur, nullptr);
  EXPECT_EQ(q.next, &hi.s);
  EXPECT_EQ(q.queued, nullptr);
  EXPECT_TRUE(q.music);
}

// The loop flag of a music call belongs to the incoming music: the outgoing
// one plays on under its own flag until the fade is over.
TEST_F(AudioTest, EachMusicOfAFadeKeepsItsLoopFlag) {
  ASSERT_EQ(audio::newmus("a.wav", "a", 1), "a");  // 3 frames: 100, 200, 300 on the left
  ASSERT_EQ(audio::newmus("b.wav", "b", 1), "b");  // 3 frames: 7, 0, 0
  const sample_t* a = &audio::__music_map["a"];
  const sample_t* b = &audio::__music_map["b"];
  auto left = [](const std::vector<int16_t>& lr) {
    std::vector<int16_t> l;
    for (size_t i = 0; i < lr.size(); i += 2) l.push_back(lr[i]);
    return l;
  };
  // A looping music fading out goes round its loop point during the fade.
  EXPECT_EQ(audio::music("a", 0, true, 0, audio::no_sync, 0), 0);
  EXPECT_EQ(audio::music("", 0, false, 1, audio::no_sync, 0), 0);
  EXPECT_EQ(left(mix(7)), (std::vector<int16_t>{100, 200, 300, 100, 200, 300, 100}));
  __now += 500;
  EXPECT_EQ(left(mix(4)), (std::vector<int16_t>{100, 150, 50, 100}));
  EXPECT_EQ(ch(0).cur, a);
  __now += 500;
  EXPECT_EQ(left(mix(2)), (std::vector<int16_t>{0, 0}));
  EXPECT_FALSE(ch(0).music);
  // The other way round: the outgoing music ends, the incoming one loops,
  // and its flag is the channel's once the fade is over.
  EXPECT_EQ(audio::music("a", 1, false, 0, audio::no_sync, 0), 1);
  EXPECT_EQ(audio::music("b", 1, true, 1, audio::no_sync, 0), 1);
  mix(4);
  EXPECT_EQ(ch(1).cur, nullptr);
  EXPECT_EQ(ch(1).next, b);
  EXPECT_EQ(ch(1).next_pos, uint64_t(1) << 32);
  __now += 1000;
  EXPECT_EQ(left(mix(4)), (std::vector<int16_t>{0, 0, 7, 0}));
  EXPECT_TRUE(ch(1).music && ch(1).loop);
  EXPECT_EQ(ch(1).cur, b);
  // Queued during a fade, a music's flag goes with the incoming music.
  EXPECT_EQ(audio::music("a", 2, true, 0, audio::no_sync, 0), 2);
  EXPECT_EQ(audio::music("b", 2, true, 1, audio::no_sync, 0), 2);
  EXPECT_EQ(audio::nxtmusic("a", 2, false), 2);
  EXPECT_TRUE(ch(2).loop);
  EXPECT_FALSE(ch(2).next_loop);
  EXPECT_EQ(ch(2).queued, a);
}

// ---------------------------------------------------------------------------
// Channels

TEST_F(AudioTest, ChoosingAChannel) {
  sound_t s({1, 1, 2, 2, 3, 3, 4, 4, 5, 5});
  struct case_t {
    const char* what;
    std::function<void()> setup;
    int8_t in;
    int8_t out;  // -1: none
  } cases[] = {
      {"all idle", [] {}, -1, 0},
      {"a number is taken as it is", [&] { play(3, s); }, 3, 3},
      {"16 and up is none", [] {}, 16, -1},
      {"idle music channels come last",
       [&] {
         ch(0).music = true;
         play(1, s);
       },
       -1, 2},
      {"then an idle music channel",
       [&] {
         for (int i = 0; i < 16; ++i) play(i, s);
         ch(9).cur = nullptr;
         ch(9).music = true;
       },
       -1, 9},
      {"then the sound effect with the fewest frames left, lowest on ties",
       [&] {
         for (int i = 0; i < 16; ++i) play(i, s).pos = uint64_t(i % 5) << 32;
         ch(4).music = true;
       },
       -1, 9},
      {"sixteen music channels leave none",
       [&] {
         for (int i = 0; i < 16; ++i) play(i, s, true);
       },
       -1, -1},
  };
  for (const case_t& c : cases) {
    for (play_t& p : audio::__channels) p = play_t{};
    c.setup();
    int8_t n = c.in;
    play_t* got = audio::_find_channel(n);
    EXPECT_EQ(got ? int(got - audio::__channels) : -1, c.out) << c.what;
    if (c.out >= 0) {
      EXPECT_EQ(n, c.out) << c.what;
    } else if (c.in < 0) {
      EXPECT_EQ(n, 16) << c.what;
    }
  }
}

TEST_F(AudioTest, PlayingSoundEffects) {
  ASSERT_EQ(audio::newsfx("a.wav", "a", 1), "a");
  cap.take();
  struct case_t {
    const char* what;
    int8_t result;
    uint8_t volume;
    int8_t pan;
    uint32_t speed;
  };
  auto check = [&](const case_t& k, int8_t got) {
    EXPECT_EQ(got, k.result) << k.what;
    if (got < 0) return;
    EXPECT_EQ(ch(got).cur, &audio::__sfx_map["a"]) << k.what;
    EXPECT_FALSE(ch(got).music) << k.what;
    EXPECT_EQ(ch(got).pos, 0u) << k.what;
    EXPECT_EQ(ch(got).volume, k.volume) << k.what;
    EXPECT_EQ(ch(got).pan, k.pan) << k.what;
    EXPECT_EQ(ch(got).speed, k.speed) << k.what;
  };
  check({"plain", 0, 128, 0, 0x10000}, audio::sfx("a", -1));
  check({"next free", 1, 128, 0, 0x10000}, audio::sfx("a", -1));
  check({"settings", 2, 64, 63, 0x20000}, audio::sfx("a", -1, 0.5, 0.5, 2));
  check({"clamped", 7, 128, -127, 65535u << 16}, audio::sfx("a", 7, 3, -9, 1e300));
  check({"tiny speed", 3, 1, 0, 0}, audio::sfx("a", -1, 0.01, 0, 1e-9));
  EXPECT_TRUE(cap.take().empty());
  // Nothing played, silently: volume or speed of zero or less (NaN too),
  // before the name is even looked up, and channels 16 and up.
  EXPECT_EQ(audio::sfx("nosuch", -1, 0, 0, 1), -1);
  EXPECT_EQ(audio::sfx("nosuch", -1, 1, 0, -1), -1);
  EXPECT_EQ(audio::sfx("a", -1, std::nan(""), 0, 1), -1);
  EXPECT_EQ(audio::sfx("a", 16), -1);
  EXPECT_TRUE(cap.take().empty());
  EXPECT_EQ(audio::sfx("nosuch", -1), -1);
  EXPECT_EQ(cap.take(), (std::vector<std::string>{" !! Tried to play inexistant sfx 'nosuch'."}));
  // A music channel named by number is taken over as a sound effect.
  ch(5).music = true;
  ch(5).loop = true;
  check({"over music", 5, 128, 0, 0x10000}, audio::sfx("a", 5));
}

TEST_F(AudioTest, StartingMusic) {
  sound_t other({1, 1, 2, 2, 3, 3, 4, 4});
  ASSERT_EQ(audio::newmus("a.wav", "a", 1), "a");  // 3 frames at 44100 Hz
  ASSERT_EQ(audio::newmus("slow.wav", "s", 1), "s");  // 2 frames at 22050 Hz
  const sample_t* a = &audio::__music_map["a"];
  const sample_t* s = &audio::__music_map["s"];
  cap.take();

  // A channel that was not music gets the default settings; a music channel
  // keeps its own.
  play(0, other).volume = 9;
  ch(0).speed = 3;
  ch(0).queued = s;
  EXPECT_EQ(audio::music("a", 0, true, 0, audio::no_sync, 0), 0);
  EXPECT_EQ(ch(0).cur, a);
  EXPECT_TRUE(ch(0).music && ch(0).loop);
  EXPECT_EQ(ch(0).queued, nullptr);
  EXPECT_EQ(ch(0).volume, 128);
  EXPECT_EQ(ch(0).speed, 0x10000u);
  ch(0).volume = 9;
  EXPECT_EQ(audio::music("s", 0, false, 0, audio::no_sync, 0), 0);
  EXPECT_EQ(ch(0).cur, s);
  EXPECT_EQ(ch(0).volume, 9);

  // Fades: rounded to whole milliseconds; under half of one, or below zero,
  // is none. With a fade the new music comes in as next.
  struct fade_t {
    double seconds;
    uint32_t ms;
  } fades[] = {{2, 2000}, {0.0015, 2}, {0.0004, 0}, {-1, 0}, {std::nan(""), 0}, {1e300, UINT32_MAX}};
  for (const fade_t& f : fades) {
    play(1, other, true);
    EXPECT_EQ(audio::music("a", 1, false, f.seconds, audio::no_sync, 0), 1);
    EXPECT_EQ(ch(1).fade_ms, f.ms) << f.seconds;
    EXPECT_EQ(ch(1).cur, f.ms ? &other.s : a) << f.seconds;
    EXPECT_EQ(ch(1).next, f.ms ? a : nullptr) << f.seconds;
    if (f.ms) {
      EXPECT_EQ(ch(1).fade_start, __now);
    }
  }

  // Start positions: an offset in seconds of the new music's own rate, plus
  // the sync channel's position, wrapped into the new music's length.
  struct pos_t {
    const char* what;
    int8_t sync;
    double offset;
    uint64_t want;
  } positions[] = {
      {"offset", audio::no_sync, 1.5, uint64_t(1.5 * 22050 * 4294967296.0)},
      {"negative offset", audio::no_sync, -1, 0},
      {"offset far past any end", audio::no_sync, 1e300, UINT64_MAX},
      {"sync to channel 3", 3, 0, (uint64_t(1) << 32) + 7},
      {"sync wraps", 4, 0, (uint64_t(1) << 32) + 5},
      {"sync to a fading channel takes its incoming music", 5, 0, uint64_t(1) << 31},
      {"sync plus offset", 3, 0.5, 7},
      {"sync to its own position", -1, 0, 3},
      {"any other sync is none", 16, 0, 0},
  };
  for (const pos_t& p : positions) {
    play(2, other, true).pos = 3;
    play(3, other).pos = (uint64_t(1) << 32) + 7;
    play(4, other).pos = (uint64_t(3) << 32) + 5;
    play(5, other, true).pos = 99;
    ch(5).fade_ms = 10;
    ch(5).next_pos = uint64_t(5) << 31;
    EXPECT_EQ(audio::music("s", 2, false, 0, p.sync, p.offset), 2) << p.what;
    EXPECT_EQ(ch(2).pos, p.want) << p.what;
  }
  // Near the top of 64 bits the sum of offset and sync must not wrap.
  play(3, other).pos = UINT64_MAX - 1;
  EXPECT_EQ(audio::music("s", 2, false, 0, 3, 1e300), 2);
  EXPECT_LT(ch(2).pos, uint64_t(2) << 32);

  // An empty name starts silence on the channel, fading out when asked.
  play(6, other, true);
  EXPECT_EQ(audio::music("", 6, false, 0, 3, 1), 6);
  EXPECT_EQ(ch(6).cur, nullptr);
  EXPECT_TRUE(ch(6).music);
  play(6, other, true);
  EXPECT_EQ(audio::music("", 6, false, 1, audio::no_sync, 0), 6);
  EXPECT_EQ(ch(6).cur, &other.s);
  EXPECT_EQ(ch(6).next, nullptr);
  EXPECT_EQ(ch(6).fade_ms, 1000u);
  EXPECT_TRUE(cap.take().empty());

  EXPECT_EQ(audio::music("nosuch", -1, false, 0, audio::no_sync, 0), -1);
  EXPECT_EQ(cap.take(), (std::vector<std::string>{" !! Tried to play inexistant music 'nosuch'."}));
  for (int i = 0; i < 16; ++i) play(i, other, true);
  EXPECT_EQ(audio::music("a", -1, false, 0, audio::no_sync, 0), -1);
  // music() stops every music channel and nothing else.
  play(3, other);
  audio::music();
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(ch(i).music, false) << i;
    EXPECT_EQ(ch(i).cur == nullptr, i != 3) << i;
  }
}

TEST_F(AudioTest, QueueingMusic) {
  ASSERT_EQ(audio::newmus("a.wav", "a", 1), "a");
  ASSERT_EQ(audio::newmus("b.wav", "b", 1), "b");
  const sample_t* a = &audio::__music_map["a"];
  const sample_t* b = &audio::__music_map["b"];
  cap.take();
  // No music channel: b starts at once on a channel it chooses.
  EXPECT_EQ(audio::nxtmusic("b", -1, true), 0);
  EXPECT_EQ(ch(0).cur, b);
  EXPECT_TRUE(ch(0).music && ch(0).loop);
  // On the first music channel: queued behind what plays, with the new loop
  // flag; a later call replaces what is queued.
  EXPECT_EQ(audio::music("a", 4, true, 0, audio::no_sync, 0), 4);
  ch(0).music = false;
  EXPECT_EQ(audio::nxtmusic("b", -1, false), 4);
  EXPECT_EQ(ch(4).cur, a);
  EXPECT_EQ(ch(4).queued, b);
  EXPECT_FALSE(ch(4).loop);
  EXPECT_EQ(audio::nxtmusic("a", 4, true), 4);
  EXPECT_EQ(ch(4).queued, a);
  // Named channel that is not music: starts at once there.
  EXPECT_EQ(audio::nxtmusic("b", 7, false), 7);
  EXPECT_EQ(ch(7).cur, b);
  // A music channel silenced with music(""): nothing would ever reach its
  // queue, so the music starts at once.
  EXPECT_EQ(audio::music("", 7, false, 0, audio::no_sync, 0), 7);
  EXPECT_EQ(audio::nxtmusic("a", 7, true), 7);
  EXPECT_EQ(ch(7).cur, a);
  EXPECT_EQ(ch(7).queued, nullptr);
  // A music channel fading in from silence keeps the queue for later.
  EXPECT_EQ(audio::music("", 8, false, 0, audio::no_sync, 0), 8);
  EXPECT_EQ(audio::music("a", 8, false, 2, audio::no_sync, 0), 8);
  EXPECT_EQ(audio::nxtmusic("b", 8, false), 8);
  EXPECT_EQ(ch(8).cur, nullptr);
  EXPECT_EQ(ch(8).next, a);
  EXPECT_EQ(ch(8).queued, b);
  EXPECT_TRUE(cap.take().empty());
  EXPECT_EQ(audio::nxtmusic("nosuch", 4, false), -1);
  EXPECT_EQ(audio::nxtmusic("a", 16, false), -1);
  EXPECT_EQ(audio::nxtmusic("a", 127, false), -1);
  EXPECT_EQ(cap.take(), (std::vector<std::string>{" !! Tried to play inexistant music 'nosuch'.",
                                                  " !! nxtmusic call failed: 16 is not a valid channel.",
                                                  " !! nxtmusic call failed: 127 is not a valid channel."}));
}

TEST_F(AudioTest, ChannelSettingsAndVolumes) {
  struct case_t {
    const char* setting;
    double value;
    uint8_t volume;
    int8_t pan;
    uint32_t speed;
  } cases[] = {
      {"volume", 0.5, 64, 0, 0x10000},       {"volume", 7, 128, 0, 0x10000},
      {"volume", -1, 0, 0, 0x10000},         {"volume", std::nan(""), 0, 0, 0x10000},
      {"pan", 0.5, 128, 63, 0x10000},        {"pan", -1, 128, -127, 0x10000},
      {"pan", -3, 128, -127, 0x10000},       {"pan", std::nan(""), 128, 0, 0x10000},
      {"speed", 0.5, 128, 0, 0x8000},        {"speed", 0, 128, 0, 0},
      {"speed", 1e12, 128, 0, 65535u << 16}, {"speed", -std::numeric_limits<double>::infinity(), 128, 0, 0},
  };
  for (const case_t& k : cases) {
    for (play_t& p : audio::__channels) p = play_t{}, p.volume = 128;
    audio::chnlfx({0, 2, 16, -1, 15}, k.setting, k.value);
    for (int i = 0; i < 16; ++i) {
      bool listed = i == 0 || i == 2 || i == 15;
      EXPECT_EQ(ch(i).volume, listed ? k.volume : 128) << k.setting << " " << k.value << " on " << i;
      EXPECT_EQ(ch(i).pan, listed ? k.pan : 0) << k.setting << " " << k.value << " on " << i;
      EXPECT_EQ(ch(i).speed, listed ? k.speed : 0x10000u) << k.setting << " " << k.value << " on " << i;
    }
  }
  EXPECT_TRUE(cap.take().empty());
  audio::chnlfx({}, "echo", 1);
  EXPECT_TRUE(cap.take().empty());
  audio::chnlfx({99}, "echo", 1);
  EXPECT_EQ(cap.take(), (std::vector<std::string>{"ERR echo is not a valid parameter for chnlfx."}));

  audio::sfxvol(0.3);
  EXPECT_EQ(audio::sfxvol(), 0.296875);
  audio::musvol(2);
  EXPECT_EQ(audio::musvol(), 1);
  audio::musvol(std::nan(""));
  EXPECT_EQ(audio::musvol(), 0);
  ASSERT_EQ(audio::newsfx("a.wav", "a", 1), "a");
  audio::sfxvol(0.5, "a");
  EXPECT_EQ(audio::__sfx_map["a"].volume, 64);
  audio::sfxvol(0.5, "nosuch");
  audio::musvol(0.5, "a");  // the tables are separate
  EXPECT_EQ(audio::__sfx_map["a"].volume, 64);
  EXPECT_EQ(cap.take().size(), 2u);  // only the loading lines
}

TEST_F(AudioTest, Progress) {
  ASSERT_EQ(audio::newmus("slow.wav", "s", 1), "s");  // 22050 Hz
  sound_t big(std::vector<int16_t>(2 * 44100));
  const double buffer = double(audio::__use_samples) / audio::__use_freq;
  EXPECT_EQ(audio::chnl_prog(0), 0);
  EXPECT_EQ(audio::chnl_prog(-1), 0);
  EXPECT_EQ(audio::chnl_prog(16), 0);
  audio::__mix_time = time::t();
  play(0, big).pos = uint64_t(22050) << 32;
  EXPECT_DOUBLE_EQ(audio::chnl_prog(0), 0.5);
  // Between callbacks it moves on with the clock, at the channel's speed...
  __now += 10;
  EXPECT_NEAR(audio::chnl_prog(0), 0.5 + 0.010, 1e-12);
  ch(0).speed = 0x20000;
  EXPECT_NEAR(audio::chnl_prog(0), 0.5 + 0.020, 1e-12);
  // ...by one buffer at most (no runaway when callbacks stop)...
  __now += 100000;
  EXPECT_NEAR(audio::chnl_prog(0), 0.5 + 2 * buffer, 1e-12);
  // ...and never backwards when the clock restarts after the last callback.
  time::reset_time();
  EXPECT_DOUBLE_EQ(audio::chnl_prog(0), 0.5);
  // A music channel fading in from silence reports the incoming music.
  audio::__mix_time = time::t();
  EXPECT_EQ(audio::music("", 1, false, 0, audio::no_sync, 0), 1);
  EXPECT_EQ(audio::music("s", 1, false, 1, audio::no_sync, 0.05), 1);
  EXPECT_NEAR(audio::chnl_prog(1), 0.05, 1e-9);
  // Without a device nothing moves between callbacks.
  uint32_t dev = audio::__sdl_devid;
  audio::__sdl_devid = 0;
  __now += 10;
  EXPECT_NEAR(audio::chnl_prog(1), 0.05, 1e-9);
  audio::__sdl_devid = dev;
}

// ---------------------------------------------------------------------------
// Sounds

TEST_F(AudioTest, WavFormats) {
  struct case_t {
    const char* what;
    std::string bytes;
    uint32_t frames;  // 0: only the length is checked
    int32_t freq;
    uint32_t step;
    std::vector<int16_t> first;  // the first frames, exactly
    double seconds;
  } cases[] = {
      {"16-bit stereo at the device rate is kept", wav(44100, 2, 16, {1, -2, 3, -4}), 2, 44100, 0x10000,
       {1, -2, 3, -4}, 2 / 44100.0},
      {"16-bit stereo at 22050 Hz is kept, with a half step", wav(22050, 2, 16, {5, 6, 7, 8, 9, 10}), 3, 22050,
       0x8000, {5, 6, 7, 8, 9, 10}, 3 / 22050.0},
      {"16-bit stereo at 48000 Hz: the step is computed in 64 bits", wav(48000, 2, 16, {1, 1}), 1, 48000, 71331,
       {1, 1}, 1 / 48000.0},
      {"8-bit mono at 22050 Hz is converted to the device's format and rate",
       wav(22050, 1, 8, std::vector<int>(2205, 200)), 0, 44100, 0x10000, {}, 0.1},
      {"16-bit mono loses an odd last sample", wav(44100, 1, 16, {1000, 1000, 1000}), 2, 44100, 0x10000, {}, 0},
  };
  for (const case_t& k : cases) {
    std::string path = tmp.path + "f.wav";
    testutil::write_file(path, k.bytes);
    sample_t s;
    std::string shown = path;
    ASSERT_TRUE(audio::_wav_fromdata(shown, s)) << k.what;
    EXPECT_EQ(shown, path) << k.what;
    if (k.frames) {
      EXPECT_EQ(s.frames, k.frames) << k.what;
    }
    EXPECT_EQ(s.freq, k.freq) << k.what;
    EXPECT_EQ(s.step, k.step) << k.what;
    EXPECT_TRUE(s.sdl_owned) << k.what;
    ASSERT_GE(s.frames * 2, k.first.size()) << k.what;
    EXPECT_EQ(std::vector<int16_t>(s.data, s.data + k.first.size()), k.first) << k.what;
    if (k.seconds > 0) {
      EXPECT_NEAR(s.frames / double(s.freq), k.seconds, 0.002) << k.what;
    }
    audio::_free_sample_t(s);
    EXPECT_EQ(s.data, nullptr);
  }
}

TEST_F(AudioTest, LoadingNamingAndUnloading) {
  // Package first, by the exact name; trailing silence is cut from sound
  // effects, down to one frame.
  EXPECT_EQ(audio::newsfx("b.wav", "", 1), "0");
  EXPECT_EQ(audio::newsfx("zero.wav", "", 0.5), "1");
  EXPECT_EQ(cap.take(), (std::vector<std::string>{"  . Loading b.wav", "  . Loaded sfx '0' from file 'b.wav'",
                                                  "  . Loading zero.wav", "  . Loaded sfx '1' from file 'zero.wav'"}));
  EXPECT_EQ(audio::__sfx_map["0"].frames, 1u);
  EXPECT_EQ(audio::__sfx_map["1"].frames, 1u);
  EXPECT_EQ(audio::__sfx_map["1"].volume, 64);
  EXPECT_DOUBLE_EQ(audio::sfxlen("0"), 1 / 44100.0);
  // Music keeps its silence; the tables are separate.
  EXPECT_EQ(audio::newmus("b.wav", "0", 1), "0");
  EXPECT_EQ(audio::__music_map["0"].frames, 3u);
  audio::delsfx("0");
  EXPECT_EQ(audio::newsfx("a.wav", "", 1), "0");
  cap.take();

  // Replacing a sound that plays as current, incoming and queued music: every
  // channel lets go of it and none resumes with the new frames.
  ASSERT_EQ(audio::newmus("a.wav", "m", 1), "m");
  const sample_t* old = &audio::__music_map["m"];
  audio::music("m", 0, true, 0, audio::no_sync, 0);
  audio::music("m", 1, true, 5, audio::no_sync, 0);
  audio::music("0", 2, true, 0, audio::no_sync, 0);
  audio::nxtmusic("m", 2, true);
  audio::sfx("0", 3);
  cap.take();
  EXPECT_EQ(audio::newmus("b.wav", "m", 1), "m");
  EXPECT_EQ(cap.take(), (std::vector<std::string>{"  . Loading b.wav", " !! Replacing previous 'm' music.",
                                                  "  . Loaded music 'm' from file 'b.wav'"}));
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(ch(i).cur != old && ch(i).next != old && ch(i).queued != old) << i;
    EXPECT_TRUE(ch(i).cur != &audio::__music_map["m"] && ch(i).next != &audio::__music_map["m"]) << i;
  }
  EXPECT_EQ(ch(2).cur, &audio::__music_map["0"]);
  // Unloading a sound effect that plays silences its channel.
  audio::delsfx("0");
  EXPECT_EQ(ch(3).cur, nullptr);
  audio::delsfx("0");
  audio::delmus("nosuch");
  EXPECT_EQ(audio::sfxlen("nosuch"), 0);
  EXPECT_EQ(audio::muslen("nosuch"), 0);
  EXPECT_EQ(cap.take(), (std::vector<std::string>{" !! Tried to unload inexistant sfx '0'.",
                                                  " !! Tried to unload inexistant music 'nosuch'.",
                                                  " !! Sfx 'nosuch' doesn't exist.",
                                                  " !! Music 'nosuch' doesn't exist."}));
}

TEST_F(AudioTest, LoadFailures) {
  ASSERT_EQ(audio::newmus("a.wav", "keep", 1), "keep");
  const int16_t* before = audio::__music_map["keep"].data;
  mkdir((tmp.path + "dir.wav").c_str(), 0775);
  mkdir((tmp.path + "dir.mp3").c_str(), 0775);
  testutil::write_file(tmp.path + "bad.wav", "RIFF nonsense");
  testutil::write_file(tmp.path + "upper.MP3", fixture("tone_22050_mono.mp3"));
  cap.take();
  struct case_t {
    std::string file;
    std::string also;  // the name the package is asked next, with the extension added ("": none)
    std::string line;  // the one report, after the package lookups
  } cases[] = {
      {tmp.path + "dir.wav", "", " !! Could not open file '" + tmp.path + "dir.wav': Is a directory."},
      {tmp.path + "dir.mp3", "", " !! Could not open file '" + tmp.path + "dir.mp3': Is a directory."},
      {tmp.path + "bad.wav", "", " !! Failed to load WAV " + tmp.path + "bad.wav: "},
      {tmp.path + "missing.wav", "", "ERR Could not find '" + tmp.path + "missing.wav'."},
      // The ending test is exact: this is read as a WAV, and .wav is added.
      {tmp.path + "upper.MP3", tmp.path + "upper.MP3.wav", "ERR Could not find '" + tmp.path + "upper.MP3.wav'."},
  };
  for (const case_t& k : cases) {
    EXPECT_EQ(audio::newmus(k.file, "keep", 1), "") << k.file;
    std::vector<std::string> lines = cap.take();
    std::vector<std::string> asked = {"  . Loading " + k.file};
    if (!k.also.empty()) asked.push_back("  . Loading " + k.also);
    ASSERT_EQ(lines.size(), asked.size() + 1) << k.file;
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.end() - 1), asked);
    EXPECT_EQ(lines.back().substr(0, k.line.size()), k.line);
    // A failed load leaves the old sound as it was.
    EXPECT_EQ(audio::__music_map["keep"].data, before) << k.file;
  }
  EXPECT_EQ(audio::__music_map.size(), 1u);
}

TEST_F(AudioTest, Mp3) {
  // A 440 Hz tone of 11025 samples at 22050 Hz mono: widened to both sides,
  // played through a half step, its own length.
  ASSERT_EQ(audio::newmus("tone.mp3", "tone", 1), "tone");
  EXPECT_EQ(cap.take(), (std::vector<std::string>{"  . Loading tone.mp3", "  . Loaded music 'tone' from file 'tone.mp3'"}));
  const sample_t& t = audio::__music_map["tone"];
  EXPECT_EQ(t.freq, 22050);
  EXPECT_EQ(t.step, 0x8000u);
  EXPECT_FALSE(t.sdl_owned);
  EXPECT_NEAR(audio::muslen("tone"), 0.5, 0.01);
  int crossings = 0;
  int16_t peak = 0;
  for (uint32_t i = 0; i < t.frames; ++i) {
    ASSERT_EQ(t.data[2 * i], t.data[2 * i + 1]) << i;
    peak = std::max(peak, t.data[2 * i]);
    if (i > 0 && (t.data[2 * i - 2] < 0) != (t.data[2 * i] < 0)) ++crossings;
  }
  EXPECT_GT(peak, 8000);
  EXPECT_NEAR(crossings, 440, 12);  // two a period, half a second

  // Stereo at 44100 Hz from the disk: left and right kept apart.
  std::string path = tmp.path + "lr.mp3";
  testutil::write_file(path, fixture("tone_44100_lr.mp3"));
  ASSERT_EQ(audio::newmus(path, "lr", 1), "lr");
  const sample_t& lr = audio::__music_map["lr"];
  EXPECT_EQ(lr.freq, 44100);
  EXPECT_EQ(lr.step, 0x10000u);
  EXPECT_NEAR(lr.frames, 11025, 441);
  int left = 0, right = 0;
  for (uint32_t i = 0; i < lr.frames; ++i) {
    left = std::max(left, std::abs(int(lr.data[2 * i])));
    right = std::max(right, std::abs(int(lr.data[2 * i + 1])));
  }
  EXPECT_GT(left, 8000);
  EXPECT_LT(right, 600);

  // Bytes without any frame: an empty sound, whose length and progress are 0.
  std::string empty = tmp.path + "empty.mp3";
  testutil::write_file(empty, "");
  ASSERT_EQ(audio::newmus(empty, "e", 1), "e");
  const sample_t& e = audio::__music_map["e"];
  EXPECT_EQ(e.frames, 0u);
  EXPECT_EQ(e.freq, 0);
  EXPECT_EQ(audio::muslen("e"), 0);
  EXPECT_EQ(audio::music("e", 0, true, 0, -1, 3), 0);
  EXPECT_EQ(audio::chnl_prog(0), 0);
  EXPECT_EQ(mix(2), (std::vector<int16_t>{0, 0, 0, 0}));
  sample_t junk;
  EXPECT_TRUE(audio::_mp3_fromrawdata(std::string(3000, 'x'), junk));
  EXPECT_EQ(junk.frames, 0u);
}

// ---------------------------------------------------------------------------
// The script API

class AudioApiTest : public AudioTest {
 protected:
  void SetUp() override {
    AudioTest::SetUp();
    lua::init_lua();
    ASSERT_EQ(audio::newsfx("a.wav", "boom", 1), "boom");
    ASSERT_EQ(audio::newmus("a.wav", "theme", 1), "theme");
    ASSERT_EQ(audio::newmus("b.wav", "calm", 1), "calm");
    cap.take();
  }
  void TearDown() override {
    lua::__running = false;
    lua::shutdown_lua();
    input::reset_input();
    AudioTest::TearDown();
  }
};

TEST_F(AudioApiTest, FormsAndResults) {
  const sample_t* boom = &audio::__sfx_map["boom"];
  const sample_t* theme = &audio::__music_map["theme"];
  struct case_t {
    const char* call;
    const char* result;
    int channel;  // where it played, or -1
    uint8_t volume;
    int8_t pan;
    uint32_t speed;
  } cases[] = {
      {"sfx('boom')", "0", 0, 128, 0, 0x10000},
      {"sfx('boom', nil)", "0", 0, 128, 0, 0x10000},
      {"sfx('boom', 255)", "0", 0, 128, 0, 0x10000},
      {"sfx('boom', 200)", "0", 0, 128, 0, 0x10000},
      {"sfx('boom', 259)", "3", 3, 128, 0, 0x10000},
      {"sfx('boom', 1e10)", "0", 0, 128, 0, 0x10000},
      {"sfx('boom', 20)", "255", -1, 0, 0, 0},
      {"sfx('boom', nil, 0.5)", "0", 0, 64, 0, 0x10000},
      {"sfx('boom', 3, 0.5, -1)", "3", 3, 64, -127, 0x10000},
      {"sfx('boom', 3, 1, 0.5, 2)", "3", 3, 128, 63, 0x20000},
      {"sfx('boom', 3, '0.5', nil, nil)", "255", -1, 0, 0, 0},
      {"sfx('boom', 3, 0)", "255", -1, 0, 0, 0},
      {"sfx('nosuch')", "255", -1, 0, 0, 0},
  };
  for (const case_t& k : cases) {
    for (play_t& p : audio::__channels) p = play_t{};
    EXPECT_EQ(first(k.call), k.result) << k.call;
    if (k.channel < 0) continue;
    EXPECT_EQ(ch(k.channel).cur, boom) << k.call;
    EXPECT_EQ(ch(k.channel).volume, k.volume) << k.call;
    EXPECT_EQ(ch(k.channel).pan, k.pan) << k.call;
    EXPECT_EQ(ch(k.channel).speed, k.speed) << k.call;
  }
  EXPECT_EQ(cap.take(), (std::vector<std::string>{" !! Tried to play inexistant sfx 'nosuch'."}));

  for (play_t& p : audio::__channels) p = play_t{};
  // music: name, channel, loop, fade, sync, offset; nil sync reads as 0.
  EXPECT_EQ(first("music('theme', 0, true)"), "0");
  EXPECT_TRUE(ch(0).loop && ch(0).music);
  ch(0).pos = 2;
  EXPECT_EQ(first("music('theme', 1, false, 0, nil)"), "1");
  EXPECT_EQ(ch(1).pos, 2u);
  EXPECT_EQ(first("music('theme', 2, 1, 0, 0, 0)"), "2");
  EXPECT_EQ(ch(2).pos, 2u);
  EXPECT_TRUE(ch(2).loop);
  EXPECT_EQ(first("music('calm', 0, true, 2)"), "0");
  EXPECT_EQ(ch(0).next, &audio::__music_map["calm"]);
  EXPECT_EQ(ch(0).fade_ms, 2000u);
  EXPECT_EQ(first("music('theme', nil)"), "3");
  EXPECT_EQ(first("music('theme', 20)"), "255");
  EXPECT_EQ(first("music()"), "[nil]");
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(ch(i).music) << i;
  // nxtmusic: one argument picks the first music channel; an explicit nil
  // channel is channel 0.
  EXPECT_EQ(first("nxtmusic('theme')"), "0");
  EXPECT_EQ(ch(0).cur, theme);
  EXPECT_EQ(first("nxtmusic('calm', nil, true)"), "0");
  EXPECT_EQ(ch(0).queued, &audio::__music_map["calm"]);
  EXPECT_TRUE(ch(0).loop);
  EXPECT_EQ(first("nxtmusic('calm', 20)"), "255");
  EXPECT_EQ(cap.take(), (std::vector<std::string>{" !! nxtmusic call failed: 20 is not a valid channel."}));

  // Volumes: no argument reads, one sets the global, two a sound's own.
  EXPECT_EQ(first("sfxvol()"), "1");
  EXPECT_EQ(first("(function() sfxvol(0.3) return sfxvol() end)()"), "0.296875");
  EXPECT_EQ(first("(function() musvol(nil) return musvol() end)()"), "0");
  EXPECT_EQ(first("(function() sfxvol(0.5, 'boom') return sfxvol() end)()"), "0.296875");
  EXPECT_EQ(audio::__sfx_map["boom"].volume, 64);
  EXPECT_EQ(first("(function() musvol(0.25, 'theme', 'x') return musvol() end)()"), "0");
  EXPECT_EQ(audio::__music_map["theme"].volume, 32);
  EXPECT_EQ(first("sfxlen('boom') == 3 / 44100"), "true");
  EXPECT_EQ(first("muslen('nosuch')"), "0");
  EXPECT_EQ(first("chnlprog(5)"), "0");
  EXPECT_EQ(first("chnlprog(-5)"), "0");
  cap.take();
}

TEST_F(AudioApiTest, LoadingAndChannelEffects) {
  // Automatic names count from 0; an explicit nil volume is 0.
  EXPECT_EQ(first("newsfx('a.wav')"), "0");
  EXPECT_EQ(first("newsfx('a.wav')"), "1");
  EXPECT_EQ(first("newsfx('a.wav', 'jump', nil)"), "jump");
  EXPECT_EQ(audio::__sfx_map["jump"].volume, 0);
  EXPECT_EQ(audio::__sfx_map["0"].volume, 128);
  EXPECT_EQ(first("newmus('tone.mp3', nil)"), "0");
  EXPECT_EQ(first("(function() delsfx('0') return newsfx('b.wav', '') end)()"), "0");

  for (play_t& p : audio::__channels) p = play_t{}, p.volume = 128;
  EXPECT_EQ(first("(function() chnlfx({0, 1, 'x', 99, 2}, 'pan', -1) end)()"), "[nil]");
  for (int i = 0; i < 4; ++i) EXPECT_EQ(ch(i).pan, i < 3 ? -127 : 0) << i;
  EXPECT_EQ(first("(function() chnlfx(3, 'speed', 0) chnlfx(4, 'volume', 0.5) end)()"), "[nil]");
  EXPECT_EQ(ch(3).speed, 0u);
  EXPECT_EQ(ch(4).volume, 64);
  EXPECT_EQ(first("(function() chnlfx({}, 'echo', 1) return 1 end)()"), "1");
  cap.take();
  EXPECT_EQ(first("(function() chnlfx(0, 'echo', 1) return 1 end)()"), "<error>");
  std::vector<std::string> lines = cap.take();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0].substr(0, 48), "ERR echo is not a valid parameter for chnlfx.\n\nS");

  // The script's lock: taken and released once however often asked.
  EXPECT_EQ(first("(function() lockaudio() lockaudio() unlockaudio() unlockaudio() end)()"), "[nil]");
  EXPECT_FALSE(audio::__lock);
  audio::lockaudio();
}

}  // namespace
