// Memory chunks (first cut: nothing is allocated yet).
#include "pimlo/memory.h"

namespace pimlo::memory {

void newchk(uint32_t, const std::string&) {}
void freemem() {}

}  // namespace pimlo::memory
