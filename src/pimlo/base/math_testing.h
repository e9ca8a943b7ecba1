// Generator state that only the tests read; only they and math.cpp include this
// header.
#pragma once
#include <cstdint>

namespace pimlo::math {

extern int32_t sri;  // clock reseeds so far

}  // namespace pimlo::math
