// The eight drawing-state records, the pointer to the current one, and the
// repairs run when a window or font they point to goes away (those for
// surfaces belong to the surfaces, which know what replaces a target, and the
// one for chunks to memory, which holds the records' chunk fields).
#include "pimlo/gfx/state.h"

#include "pimlo/base/debug.h"
#include "pimlo/memory/memory.h"

namespace pimlo {

state_t* __state = nullptr;  // current record; null until the first newstate

namespace state {

state_t __states[8];  // slots 0 to 7
bool __taken[8];      // slots in use; never given back

uint8_t newstate() {
  for (uint8_t i = 0; i < 8; ++i) {
    if (__taken[i]) continue;
    if (__state) __states[i] = *__state;
    __taken[i] = true;
    __state = &__states[i];
    // The chunk repair walks every slot, taken or not, as the others do.
    for (state_t& r : __states) memory::_keep_current(&r.chunk);
    memory::_use_current(&__state->chunk);
    return i;
  }
  debug::w_log("All 8 available concurrent states are already in use.");
  return 0;
}

void state(uint8_t i) {
  if (i > 7 || !__taken[i]) return;
  __state = &__states[i];
  memory::_use_current(&__state->chunk);
}

void replace_win(gfx::window_t* old_win, gfx::window_t* new_win) {
  for (state_t& s : __states)
    if (s.win == old_win) s.win = new_win;
}

void replace_font(gfx::font_t* old_font, gfx::font_t* new_font) {
  for (state_t& s : __states)
    if (s.font == old_font) s.font = new_font;
}

void _clear_all() {
  for (int i = 0; i < 8; ++i) {
    __states[i] = state_t{};
    __taken[i] = false;
  }
  __state = nullptr;
}

}  // namespace state
}  // namespace pimlo
