// Steam bridge: nothing starts until a script calls steam("init"), so the
// per-frame step and the shut-down do nothing yet.
#include "pimlo/steam.h"

namespace pimlo::steam {

bool __init = false;  // Steam started

void update_steam() {
  if (!__init) return;
}

void shutdown_steam() {
  if (!__init) return;
  __init = false;
}

}  // namespace pimlo::steam
