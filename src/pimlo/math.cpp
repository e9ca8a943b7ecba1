// Engine math (first cut).
#include "pimlo/math.h"

namespace pimlo::math {

uint32_t x, y, z, w, v;
int32_t sri = 0;

void srand(uint32_t) {}
void srand() {}
uint32_t rnd() { return 0; }

}  // namespace pimlo::math
