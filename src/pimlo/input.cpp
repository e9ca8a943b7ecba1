// Input module. Owns the quit request, the one condition that ends the frame
// loop, and the event pump. Until players and buttons land, the pump only
// hands the platform's quit event and window close and resize events on.
#include "pimlo/input.h"

#include <SDL.h>

#include "pimlo/debug.h"
#include "pimlo/window.h"

namespace pimlo::input {

bool __exit_required = false;  // set once quitting is requested; a reset clears it

void init_input() {}

void update_input() {
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT:
        quit();
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
          gfx::_window_close_react(e.window.windowID);
        } else if (e.window.event == SDL_WINDOWEVENT_RESIZED) {
          gfx::_window_size_react(e.window.windowID, e.window.data1, e.window.data2);
        }
        break;
      default:
        break;
    }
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
