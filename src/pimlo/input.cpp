// Input module. Owns the quit request, the one condition that ends the frame
// loop; the event pump below only drains platform events until players and
// buttons land.
#include "pimlo/input.h"

#include <SDL.h>

#include "pimlo/debug.h"

namespace pimlo::input {

bool __exit_required = false;  // set once quitting is requested; a reset clears it

void init_input() {}

void update_input() {
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    if (e.type == SDL_QUIT) quit();
  }
}

void reset_input() { __exit_required = false; }

void shutdown_input() {}

void quit() {
  __exit_required = true;
  debug::log("Quitting required.");
}

bool quitting() { return __exit_required; }

}  // namespace pimlo::input
