// The eight drawing-state records, the pointer to the current one, and the
// repairs run when a chunk, window or font they point to goes away (those
// for surfaces belong to graphics, which knows what replaces a target).
#include "pimlo/base/state.h"

#include "pimlo/base/debug.h"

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
    return i;
  }
  debug::w_log("All 8 available concurrent states are already in use.");
  return 0;
}

void state(uint8_t i) {
  if (i <= 7 && __taken[i]) __state = &__states[i];
}

void replace_chk(memory::chunk_t* old_chunk, memory::chunk_t* new_chunk) {
  for (state_t& s : __states)
    if (s.chunk == old_chunk) s.chunk = new_chunk;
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
