// The eight drawing-state records and the repairs that keep them valid when
// an object they point to goes away.
#pragma once
#include <cstdint>

namespace pimlo {
namespace gfx { struct window_t; struct surface_t; struct font_t; }
namespace memory { struct chunk_t; }

struct state_t {
  gfx::window_t* win = nullptr;
  gfx::surface_t* target = nullptr;
  int32_t cam_x = 0;
  int32_t cam_y = 0;
  int32_t clip_x0 = 0;
  int32_t clip_x1 = 0;
  int32_t clip_y0 = 0;
  int32_t clip_y1 = 0;
  uint8_t col0 = 0;
  uint8_t col1 = 0;
  uint8_t pal[256] = {};
  uint16_t fillp = 0;
  bool fillp_opaque = false;
  gfx::surface_t* spritesheet = nullptr;
  uint32_t grid_w = 8;
  uint32_t grid_h = 8;
  uint32_t grid_cols = 0;
  uint32_t grid_rows = 0;
  uint32_t grid_count = 0;
  uint8_t palt[256] = {};
  uint16_t sfillp[256] = {};
  uint16_t sfillp_col[256] = {};
  gfx::font_t* font = nullptr;
  memory::chunk_t* chunk = nullptr;
};

extern state_t* __state;  // the current record

namespace state {

extern state_t __states[8];
extern bool __taken[8];

uint8_t newstate();
void state(uint8_t i);
void replace_chk(memory::chunk_t* old_chunk, memory::chunk_t* new_chunk);
void replace_win(gfx::window_t* old_win, gfx::window_t* new_win);
void replace_font(gfx::font_t* old_font, gfx::font_t* new_font);
// Moves records off a surface that goes away, onto their window's screen or
// the placeholder, with the clip reset to the whole new target.
void reset_target(gfx::surface_t* surface);
void reset_spritesheet(gfx::surface_t* surface);

// Back to program start: every slot free and defaulted, no current record.
// For tests only.
void _clear_all();

}  // namespace state
}  // namespace pimlo
