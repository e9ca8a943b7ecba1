// The engine clock, frame pacing, frame statistics and the calendar.
#pragma once
#include <atomic>
#include <cstdint>
#include <ctime>

namespace pimlo::time {

void init_time();
void reset_time();
void update_time();
void fpslimit(uint32_t fps);
double t();
double dt();
void sleep(double seconds);
void freeze(double seconds);
double fps();
double aft();
void ltime(int32_t* sec, int32_t* min, int32_t* hour, int32_t* mday, int32_t* mon, int32_t* year, int32_t* wday);
void gtime(int32_t* sec, int32_t* min, int32_t* hour, int32_t* mday, int32_t* mon, int32_t* year, int32_t* wday);

// Module state (main thread only, except __start_time, which the mixer reads
// through t() on the audio thread). Exposed for the tests' fake clock.
extern std::atomic<uint32_t> __start_time;
extern uint32_t __last_time;
extern uint32_t __frame_time;
extern double __ddelta_time;
extern int32_t __ft_idx;
extern uint32_t __real_frame_time_buffer[64];
extern uint32_t __frame_time_buffer[64];

// Clock seam: the millisecond tick, the delay and the calendar's current
// time; the platform's by default. Tests swap in a fake clock.
using tick_fn_t = uint32_t (*)();
using delay_fn_t = void (*)(uint32_t ms);
using calendar_fn_t = std::time_t (*)(std::time_t*);
extern tick_fn_t __tick;
extern delay_fn_t __delay;
extern calendar_fn_t __calendar;

}  // namespace pimlo::time
