// The quit request (quit.h). Globals: __exit_required. Called by the event
// pump, the script runtime, the windows, the console and main.
#include "pimlo/base/quit.h"

#include "pimlo/base/debug.h"

namespace pimlo::input {

bool __exit_required = false;  // set once quitting is requested; input's reset clears it

void quit() {
  __exit_required = true;
  debug::log("Quitting required.");
}

bool quitting() { return __exit_required; }

}  // namespace pimlo::input
