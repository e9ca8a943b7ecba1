// Drawing primitives and fill patterns: clearing, pixels, lines, rectangles,
// circles and triangles, drawn as palette indices into the current draw
// state's target through its camera, clip rectangle, fill pattern and draw
// palette map.
#pragma once
#include <cstdint>

namespace pimlo::gfx {

void fillp(uint16_t pattern, bool transparent);
void cls(uint8_t c);
void pset(int32_t x, int32_t y);
void pset(int32_t x, int32_t y, uint16_t colours);
uint8_t pget(int32_t x, int32_t y);
void line(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
void line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint16_t colours);
void rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
void rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint16_t colours);
void rectfill(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
void rectfill(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint16_t colours);
void circ(int32_t x, int32_t y, double r);
void circ(int32_t x, int32_t y, double r, uint16_t colours);
void circfill(int32_t x, int32_t y, double r);
void circfill(int32_t x, int32_t y, double r, uint16_t colours);
void tri(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void tri(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint16_t colours);
void trifill(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void trifill(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint16_t colours);

// Writers in target coordinates (camera already applied). The plain forms do
// no clipping: their callers must have clipped. The `_safe_` forms clip to
// the clip rectangle (and to the target) themselves.
void _set_pixel(int32_t x, int32_t y);
void _fill_line_h(int32_t y, int32_t x0, int32_t x1);
void _fill_line_v(int32_t x, int32_t y0, int32_t y1);
void _safe_set_pixel(int32_t x, int32_t y);
void _safe_fill_line_h(int32_t y, int32_t x0, int32_t x1);
void _safe_fill_line_v(int32_t x, int32_t y0, int32_t y1);
void _safe_line(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
// Orders two corners and clamps them to the clip rectangle; false when the
// rectangle misses it.
bool _make_safe(int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1);

// Circles by their stepping. Large circles are drawn row by row from the
// closed form of the stepping, so that their cost follows the clip rectangle
// rather than the radius; `_circ_rows` forces either way (for tests).
enum class circ_path_e { automatic, stepping, rows };
void _circ(int32_t x, int32_t y, double r, bool filled, circ_path_e path);

// True: every drawing call (primitives and sprites) takes its general path,
// the per-pixel rules read straight from the draw state's fields, without the
// state's cache, block fills or block copies. For tests, which hold the fast
// paths to it pixel for pixel.
extern bool __general;
void _general_paths(bool on);

}  // namespace pimlo::gfx
