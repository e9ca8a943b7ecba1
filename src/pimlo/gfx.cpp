// Graphics (first cut: no surfaces or windows exist yet).
#include "pimlo/gfx.h"

namespace pimlo::gfx {

void init_opengl() {}
void init_gfx() {}
void flip_all() {}
void reset_gfx() {}
void shutdown_gfx() {}

surface_t* _win_screen(const window_t*) { return nullptr; }
surface_t* _placeholder() { return nullptr; }
void _srf_size(const surface_t*, int32_t* w, int32_t* h) {
  *w = 0;
  *h = 0;
}

}  // namespace pimlo::gfx
