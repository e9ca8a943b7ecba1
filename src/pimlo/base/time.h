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

// The millisecond tick: the platform's by default, a fake clock's in tests
// (time_testing.h). The mixer reads it too.
using tick_fn_t = uint32_t (*)();
extern tick_fn_t __tick;

}  // namespace pimlo::time
