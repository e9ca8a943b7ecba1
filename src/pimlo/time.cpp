// Engine clock (first cut).
#include "pimlo/time.h"

#include <SDL.h>

namespace pimlo::time {

// Points the tick and delay at SDL; the functions below use neither, so readings stay 0 and the
// calendar outputs are left unwritten.
tick_fn_t __tick = SDL_GetTicks;
delay_fn_t __delay = SDL_Delay;

void init_time() {}
void reset_time() {}
void update_time() {}
void fpslimit(uint32_t) {}
double t() { return 0; }
// At 0 the console's held times never reach 0.5, so _btnp reports only fresh presses.
double dt() { return 0; }
void sleep(double) {}
void freeze(double) {}
double fps() { return 0; }
double aft() { return 0; }
void ltime(int32_t*, int32_t*, int32_t*, int32_t*, int32_t*, int32_t*, int32_t*) {}
void gtime(int32_t*, int32_t*, int32_t*, int32_t*, int32_t*, int32_t*, int32_t*) {}

}  // namespace pimlo::time
