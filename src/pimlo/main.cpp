// The runtime program: start-up, the frame loop until quitting is requested,
// shut-down.
#include "pimlo/base/debug.h"
#include "pimlo/base/quit.h"
#include "pimlo/core/core.h"

int main(int argc, char** argv) {
  pimlo::init_pimlo(argc, argv);
  do {
    pimlo::pimlo_step();
  } while (!pimlo::input::quitting());
  pimlo::debug::log("main loop exit");
  pimlo::shutdown_pimlo();
  return 0;
}
