// The clock's state and seams, for the tests' fake clock; only the tests and
// time.cpp include this header.
#pragma once
#include <atomic>
#include <cstdint>
#include <ctime>

#include "pimlo/base/time.h"

namespace pimlo::time {

// Module state (main thread only, except __start_time, which the mixer reads
// through t() on the audio thread).
extern std::atomic<uint32_t> __start_time;
extern uint32_t __last_time;
extern uint32_t __frame_time;
extern double __ddelta_time;
extern int32_t __ft_idx;
extern uint32_t __real_frame_time_buffer[64];
extern uint32_t __frame_time_buffer[64];

// The delay and the calendar's current time, the platform's by default (the
// tick is in time.h).
using delay_fn_t = void (*)(uint32_t ms);
using calendar_fn_t = std::time_t (*)(std::time_t*);
extern delay_fn_t __delay;
extern calendar_fn_t __calendar;

}  // namespace pimlo::time
