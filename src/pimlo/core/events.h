// The platform's event pump, once per frame step and per splash frame
// (through gfx::__above.pump): it
// hands key, mouse and controller events to input, window events to the
// windows, typed text to the script's text hook and the console, and then
// has input sample every player's buttons.
#pragma once

namespace pimlo {

// One pass, in this order: controllers that arrived or left; up to 16
// pending events of the input range offered to the any-input hook while it
// is set; every queued event handled (quit, window close and resize, text,
// wheel); then, unless quitting has been requested, the sampling.
void update_events();

// Forgets the events taken out for an offer that unwound, so that a new
// program gets none of the old one's text or wheel.
void reset_events();

}  // namespace pimlo
