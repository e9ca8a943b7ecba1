// Engine clock, end-of-frame pacing, the rings of the last 64 frame durations
// behind fps and aft, and the calendar. Called by the core's frame step and
// reset, the splash, the scripts and, for t() only, the audio mixer's thread.
// All tick arithmetic is unsigned 32-bit and wraps with the platform tick.
#include "pimlo/base/time.h"
#include "pimlo/base/time_testing.h"

#include <SDL.h>

#include <cstdlib>

#include "pimlo/base/debug.h"

namespace pimlo::time {

std::atomic<uint32_t> __start_time{0};  // tick at the last restart of the clock
uint32_t __last_time = 0;               // tick at the end of the previous frame's pacing
uint32_t __frame_time = 0;              // target frame duration in ms; 0 paces nothing
double __ddelta_time = 0;               // duration of the last frame in seconds (dt)
int32_t __ft_idx = 0;                   // index of the newest entry of both rings
uint32_t __real_frame_time_buffer[64];  // frame durations before sleeping, in ms
uint32_t __frame_time_buffer[64];       // paced frame durations, in ms
tick_fn_t __tick = SDL_GetTicks;
delay_fn_t __delay = SDL_Delay;
calendar_fn_t __calendar = std::time;

namespace {

// Seconds to whole milliseconds, truncated; NaN and durations of zero or
// below give 0, and durations beyond `limit` give `limit` (script values can
// be anything, and an out-of-range conversion would be undefined).
uint32_t to_ms(double seconds, uint32_t limit) {
  double ms = seconds * 1000;
  if (!(ms > 0)) return 0;
  if (ms >= static_cast<double>(limit)) return limit;
  return static_cast<uint32_t>(ms);
}

void calendar(bool local, int32_t* sec, int32_t* min, int32_t* hour, int32_t* mday, int32_t* mon, int32_t* year,
              int32_t* wday) {
  std::time_t now = __calendar(nullptr);
  std::tm tm{};
  if (local) {
    localtime_r(&now, &tm);
  } else {
    gmtime_r(&now, &tm);
  }
  if (sec) *sec = tm.tm_sec;
  if (min) *min = tm.tm_min;
  if (hour) *hour = tm.tm_hour;
  if (mday) *mday = tm.tm_mday;
  if (mon) *mon = tm.tm_mon + 1;
  if (year) *year = tm.tm_year + 1900;
  if (wday) *wday = tm.tm_wday;
}

}  // namespace

void init_time() {
  __ddelta_time = 0.033;
  uint32_t now = __tick();
  __start_time = now;
  // The first frame is measured from here, so its dt is the time the first
  // frame step took rather than the whole start-up.
  __last_time = now;
  __frame_time = 16;
  debug::log("Time system initialized.");
}

// Restarts the clock and the default pacing; the rings, the last tick and dt
// carry on, so fps and aft keep averaging the last 64 frames.
void reset_time() {
  __frame_time = 16;
  __start_time = __tick();
}

// Sleeps out the rest of the target frame. Every frame is measured from the
// tick at which the previous frame's sleep ended, so an oversleep is not made
// up and a long frame is not followed by a short one.
void update_time() {
  uint32_t now = __tick();
  uint32_t d = now - __last_time;
  int32_t i = (__ft_idx + 1) & 63;
  __real_frame_time_buffer[i] = d;
  __ft_idx = i;
  if (d < __frame_time) {
    __delay(__last_time + __frame_time - now);
    uint32_t now2 = __tick();
    d = now2 - __last_time;
    __last_time = now2;
  } else {
    __last_time = now;
  }
  __frame_time_buffer[i] = d;
  __ddelta_time = d * 0.001;
}

void fpslimit(uint32_t fps) { __frame_time = fps > 0 ? 1000 / fps : 0; }

double t() { return static_cast<uint32_t>(__tick() - __start_time.load(std::memory_order_relaxed)) * 0.001; }

double dt() { return __ddelta_time; }

void sleep(double seconds) {
  uint32_t ms = to_ms(seconds, UINT32_MAX);
  if (ms > 0) __delay(ms);
}

// The pause is added to the last tick after it has passed, so the next
// frame's duration leaves it out (and never goes negative).
void freeze(double seconds) {
  uint32_t ms = to_ms(seconds, INT32_MAX);
  if (ms == 0) return;
  __delay(ms);
  __last_time += ms;
}

// Entries not yet written count as 0, which gives 64000 before any frame.
double fps() {
  uint32_t sum = 0;
  for (uint32_t d : __frame_time_buffer) sum += d;
  return 64000 / (static_cast<double>(sum) + 1);
}

double aft() {
  uint32_t sum = 0;
  for (uint32_t d : __real_frame_time_buffer) sum += d;
  return (sum / 64) * 0.001;
}

void ltime(int32_t* sec, int32_t* min, int32_t* hour, int32_t* mday, int32_t* mon, int32_t* year, int32_t* wday) {
  calendar(true, sec, min, hour, mday, mon, year, wday);
}

void gtime(int32_t* sec, int32_t* min, int32_t* hour, int32_t* mday, int32_t* mon, int32_t* year, int32_t* wday) {
  calendar(false, sec, min, hour, mday, mon, year, wday);
}

}  // namespace pimlo::time
