// Palette and surface state that only the tests read or set; only the tests and
// gfx.cpp include this header.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "pimlo/gfx/gfx.h"

namespace pimlo::gfx {

extern uint8_t __darkest;    // index of the darkest colour of the palette
extern uint8_t __brightest;  // index of the brightest colour
extern const std::unordered_map<std::string, std::vector<uint32_t>> __pltpresets;
extern std::unique_ptr<surface_t> __placeholder;  // the 1 x 1 target "pixel" while a state has no window
extern bool __init;                               // graphics started
extern std::unordered_map<std::string, std::unique_ptr<surface_t>> __surfaces;  // registered surfaces by name

}  // namespace pimlo::gfx
