// The quit request: the one condition that ends the frame loop. Set by
// whoever wants the application to end (the platform's quit event, the
// script's quit, a stop, the last window closing), read by the frame loop,
// the start-up splash and the event pump. It sits at the bottom because the
// engine's skeleton needs it before players and buttons exist; it keeps the
// input module's names.
#pragma once

namespace pimlo::input {

// Set once quitting is requested; cleared only by input's reset.
extern bool __exit_required;

void quit();  // requests quitting; logs "Quitting required." at every call
bool quitting();

}  // namespace pimlo::input
