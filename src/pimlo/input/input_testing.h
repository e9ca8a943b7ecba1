// Input state that only the tests read or set, and the keyboard seam; only the
// tests and input.cpp include this header.
#pragma once
#include <cstdint>
#include <map>
#include <unordered_map>

#include "pimlo/input/input.h"

namespace pimlo::input {

extern std::map<int32_t, ctrlr_t> __controllers;  // by controller number
extern std::unordered_map<uint16_t, axis_t> __axes;
extern int32_t __mouse_last_x;
extern int32_t __mouse_last_y;
// Where sampling reads the keyboard: SDL's state by default. Tests put a
// state of their own here, since the platform changes its state only with
// real keyboard input.
using keyboard_state_t = const uint8_t* (*)(int* numkeys);
extern keyboard_state_t __keyboard_state;

}  // namespace pimlo::input
