// MP3 decoding: libmpg123 behind a one-call decoder (_mp3_load_buf), and
// the decoded samples made into a sound record at the device rate's step
// (_mp3_fromrawdata). No state of its own; called by the sound loader
// (sound.cpp) and the unit tests.
#include <mpg123.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "pimlo/base/debug.h"
#include "pimlo/audio/audio.h"
#include "pimlo/audio/shared.h"

namespace pimlo::audio {

namespace {

struct free_deleter_t {
  void operator()(void* p) const { std::free(p); }
};
struct mpg123_deleter_t {
  void operator()(mpg123_handle* h) const { mpg123_delete(h); }
};

}  // namespace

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
