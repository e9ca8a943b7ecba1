// Audio state that only the tests read or set; only they and audio.cpp, which
// defines it, include this header.
#pragma once
#include <cstdint>

#include "pimlo/audio/shared.h"

namespace pimlo::audio {

extern bool __lock;             // the script holds the device lock
extern uint16_t __use_samples;  // the device's buffer, in frames
extern uint32_t __sdl_devid;    // the device; 0 without one
extern bool __init;             // the device has started

}  // namespace pimlo::audio
