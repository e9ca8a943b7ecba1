// The eight drawing-state records, the pointer to the current one, and the
// repairs run when a chunk, window, font or surface they point to goes away.
#include "pimlo/base/state.h"

#include "pimlo/base/debug.h"
#include "pimlo/gfx/gfx.h"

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

void reset_target(gfx::surface_t* surface) {
  for (state_t& s : __states) {
    if (s.target != surface) continue;
    s.target = s.win ? gfx::_win_screen(s.win) : gfx::_placeholder();
    // The clip belonged to the old target; left alone it would let drawing
    // write past the end of a smaller new one.
    int32_t w = 0, h = 0;
    if (s.target) gfx::_srf_size(s.target, &w, &h);
    s.clip_x0 = 0;
    s.clip_y0 = 0;
    s.clip_x1 = w - 1;
    s.clip_y1 = h - 1;
    gfx::_refresh_view(s);
  }
}

void reset_spritesheet(gfx::surface_t* surface) {
  for (state_t& s : __states)
    if (s.spritesheet == surface) s.spritesheet = nullptr;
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
