// The start-up splash: four seconds of an animated logo played in the first
// window a program makes, with its own presenting, pacing and input loop.
// Registered with the window module by init_splash (the engine core's
// start-up), which plays it when a window is made while no other exists.
#pragma once

namespace pimlo::gfx {

// Registers the splash with the window module, so that a first window plays
// it; `quitting` tells whether quitting was requested (input's query).
void init_splash(bool (*quitting)());

// Plays the splash in the current window until the engine clock reaches 4
// seconds or quitting is requested. The palette, the logo sheet's surface
// and the clock are put back as they were (the clock restarted) however it
// ends, a script stop unwinding through it included.
void boot_anim();
// Draws glyph n of the logo sheet as blocks of s x s pixels centred near
// (x, y); `drop` flips it over as it falls in.
void _spr(int n, double x, double y, double s, bool drop);
// The event pump the splash runs after each frame, set by the engine core at
// start-up (input callbacks and close reactions run from it); it returns
// true when quitting has been requested, which ends the splash.
using pump_t = bool (*)();
void boot_pump(pump_t pump);

}  // namespace pimlo::gfx
