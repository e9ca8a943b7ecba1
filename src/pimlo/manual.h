// Manual and changelog viewer.
#pragma once

namespace pimlo::tool {

void shutdown_manual();

}  // namespace pimlo::tool
