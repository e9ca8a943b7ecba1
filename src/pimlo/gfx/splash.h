// The start-up splash: four seconds of an animated logo played in the first
// window a program makes, with its own presenting, pacing and event pump.
// The window module plays it when a window is made while no other exists.
#pragma once

namespace pimlo {

// Plays the splash in the current window until the engine clock reaches 4
// seconds or quitting is requested, pumping events after each frame
// (gfx::__above.pump). The game's draw state (camera, colours, maps, fill
// pattern, sprite sheet, font), the palette and the logo sheet's surface are
// as they were however it ends, a stalled frame, a quit or a script stop
// unwinding through it included; the clock is restarted, with 16 ms frames.
void boot_anim();
// Draws glyph n of the logo sheet as blocks of s x s pixels centred near
// (x, y); `drop` flips it over as it falls in.
void _spr(int n, double x, double y, double s, bool drop);

}  // namespace pimlo
