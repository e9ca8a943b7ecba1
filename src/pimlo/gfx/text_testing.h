// The font table, which only the tests read; only the tests and text.cpp
// include this header.
#pragma once
#include <memory>
#include <string>
#include <unordered_map>

#include "pimlo/gfx/text.h"

namespace pimlo::gfx {

extern std::unordered_map<std::string, std::unique_ptr<font_t>> __fonts;  // every font by name

}  // namespace pimlo::gfx
