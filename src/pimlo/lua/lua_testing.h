// Program state that the tests set directly; only the tests and lua.cpp include
// this header.
#pragma once

namespace pimlo::lua {

extern bool __running;       // the program's _update and _draw are called each frame
extern bool __queued_run;    // a run asked for while a script was executing
extern bool __queued_reset;  // a reset asked for while a script was executing

}  // namespace pimlo::lua
