// The engine clock, frame pacing, frame statistics and the calendar.
#pragma once
#include <cstdint>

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

// Clock seam: the millisecond tick and the delay, SDL's by default. Tests
// swap in a fake clock.
using tick_fn_t = uint32_t (*)();
using delay_fn_t = void (*)(uint32_t ms);
extern tick_fn_t __tick;
extern delay_fn_t __delay;

}  // namespace pimlo::time
