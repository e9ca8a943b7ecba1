// Steam bridge. Steam starts only when a script asks for it.
#pragma once

namespace pimlo::steam {

void update_steam();
void shutdown_steam();

}  // namespace pimlo::steam
