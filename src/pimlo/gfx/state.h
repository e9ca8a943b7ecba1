// The eight drawing-state records and the repairs that keep them valid when
// a window or font they point to goes away (a deleted chunk is memory's to
// repair, a deleted surface the surfaces'), with what the drawing calls keep
// of a record: the clip cut to the target and the sprite pixel rule.
#pragma once
#include <cstdint>

#include "pimlo/memory/memory.h"

namespace pimlo {
namespace gfx { struct window_t; struct surface_t; struct font_t; }

// What the drawing calls read of a record, worked out when the record
// changes instead of at every call. The graphics setters keep it current
// (clip, target, pal, palt, sfillp, and the repairs below); code that writes
// those fields of a record directly must not draw with it before a setter has
// run. It is copied with the record, so a new state starts with its parent's.
struct draw_cache_t {
  // The clip rectangle cut to the target, inclusive; empty (x0 > x1 or
  // y0 > y1) without a target.
  int32_t x0 = 0, x1 = -1, y0 = 0, y1 = -1;
  // The sprite pixel rule composed per source colour: the low byte is the
  // byte written, the high byte the mask of the target's old byte that is
  // kept (0xFF00: transparent). `spr_map` is the rule where the colour's
  // pattern bit is clear; `spr_pat[b]` the rule at pattern bit number b.
  uint16_t spr_map[256] = {};
  uint16_t spr_pat[16][256] = {};
  bool map_stale = true;   // spr_map and the counts below must be worked out again
  bool pat_stale = true;   // spr_pat must be worked out again
  uint16_t patterns = 0;   // colours whose sprite pattern is not 0
  uint16_t odd_pairs = 0;  // colours whose pair's low byte is not the colour itself
  uint16_t remapped = 0;   // colours whose spr_map entry writes another colour
  uint16_t clear = 0;      // colours whose spr_map entry is transparent
  uint8_t clear_xor = 0;   // those colours XORed: the one colour when clear is 1
  // The way sprite calls apply the rule, picked from the above at the first
  // sprite call after a change of pal, palt or sfillp (0: to be picked), and
  // the transparent colour of the colour-key way.
  uint8_t spr_rule = 0;
  uint8_t spr_key = 0;
};

// The value of `spr_rule` while no rule is kept (the sprite module's
// per-pixel way, which is never kept; it checks the two agree).
constexpr uint8_t spr_rule_unpicked = 0;

// pal, palt or sfillp changed: the sprite maps are composed and the rule
// picked again at the next sprite drawn with the record.
inline void sprite_rules_changed(draw_cache_t& d) {
  d.map_stale = true;
  d.pat_stale = true;
  d.spr_rule = spr_rule_unpicked;
}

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
  draw_cache_t cache;  // derived from the fields above, never set by itself
};

extern state_t* __state;  // the current record

// Upkeep of the composed sprite map, shared by pal (graphics) and palt and
// sfillp (sprites): a change of one colour's entry recomposes that entry
// alone.

// The rule of a pair colour c: written through pal, or transparent.
inline uint16_t _rule(const state_t& st, uint8_t c) { return st.palt[c] ? 0xFF00 : st.pal[c]; }

// Counts of the map's entries that decide the copy and key paths.
inline void _count(draw_cache_t& d, unsigned s, uint16_t e, int sign) {
  if (e == 0xFF00) {
    d.clear = uint16_t(d.clear + sign);
    d.clear_xor = uint8_t(d.clear_xor ^ s);
  } else if (e != s) {
    d.remapped = uint16_t(d.remapped + sign);
  }
}

// Entry s of the map again, its pair or its pair colour's rule changed.
inline void _recompose(state_t& st, uint8_t s) {
  draw_cache_t& d = st.cache;
  const uint16_t e = _rule(st, uint8_t(st.sfillp_col[s]));
  _count(d, s, d.spr_map[s], -1);
  _count(d, s, e, 1);
  d.spr_map[s] = e;
}

// Entry c of the current record's pal or palt changed.
inline void _spr_colour_changed(uint8_t c) {
  state_t& st = *__state;
  draw_cache_t& d = st.cache;
  d.pat_stale = true;
  d.spr_rule = spr_rule_unpicked;
  if (d.map_stale) return;
  // With every pair's low byte its own colour, only colour c's entry uses
  // the changed pal or palt entry.
  if (d.odd_pairs == 0) _recompose(st, c);
  else d.map_stale = true;
}

namespace state {

extern state_t __states[8];
extern bool __taken[8];

// Selecting a record also makes its chunk memory's current one. The first
// newstate hands every record's chunk field to memory, which keeps them on
// live chunks (state::replace_chk, memory.h).
uint8_t newstate();
void state(uint8_t i);
void replace_win(gfx::window_t* old_win, gfx::window_t* new_win);
void replace_font(gfx::font_t* old_font, gfx::font_t* new_font);
// Records that point at a surface which goes away are moved off it by
// graphics (gfx::_reset_target, gfx::_reset_spritesheet), which knows
// surfaces and window screens.

// Back to program start: every slot free and defaulted, no current record.
// For tests only.
void _clear_all();

}  // namespace state
}  // namespace pimlo
