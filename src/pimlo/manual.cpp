// Manual and changelog viewer: nothing is loaded by the runtime.
#include "pimlo/manual.h"

namespace pimlo::tool {

void shutdown_manual() {}

}  // namespace pimlo::tool
