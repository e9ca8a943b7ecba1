// Graphics: palettes, surfaces and windows.
#pragma once
#include <cstdint>

namespace pimlo::gfx {

struct surface_t;
struct window_t;
struct font_t;

void init_opengl();
void init_gfx();
void flip_all();
void reset_gfx();
void shutdown_gfx();

// What the drawing-state repairs need to know of windows and surfaces.
surface_t* _win_screen(const window_t* win);  // the window's screen surface
surface_t* _placeholder();                    // the 1 x 1 surface "pixel"
void _srf_size(const surface_t* s, int32_t* w, int32_t* h);

}  // namespace pimlo::gfx
