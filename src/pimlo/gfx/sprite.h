// Sprites: the sheet and its grid of cells, per-colour transparency and
// sprite fill patterns, and copying cells or sheet rectangles onto the draw
// target one to one, scaled, mirrored or rotated.
#pragma once
#include <cstdint>
#include <string>

namespace pimlo::gfx {

void spritesheet(const std::string& name);
std::string spritesheet();
void sprgrid(uint32_t w, uint32_t h);
void palt(uint8_t c, bool transparent);
void sfillp(uint8_t c, uint16_t pattern, uint16_t colours);
void sfillp();

void spr(uint32_t n, int32_t x, int32_t y);
void spr(uint32_t n, int32_t x, int32_t y, double w, double h, bool flip_x, bool flip_y);
void sspr(int32_t sx, int32_t sy, int32_t sw, int32_t sh, int32_t x, int32_t y);
void sspr(int32_t sx, int32_t sy, int32_t sw, int32_t sh, int32_t x, int32_t y, int32_t w, int32_t h);
void aspr(uint32_t n, int32_t x, int32_t y, double angle, double w, double h, double scale_x, double scale_y,
          double anchor_x, double anchor_y);
void aspr(uint32_t n, int32_t x, int32_t y, double angle, double w, double h, double scale_x, double scale_y);
void asspr(int32_t sx, int32_t sy, int32_t sw, int32_t sh, int32_t x, int32_t y, double angle, double scale_x,
           double scale_y, double anchor_x, double anchor_y);
void asspr(int32_t sx, int32_t sy, int32_t sw, int32_t sh, int32_t x, int32_t y, double angle, double scale_x,
           double scale_y);
uint8_t sget(uint32_t x, uint32_t y);
void sset(uint32_t x, uint32_t y, uint8_t c);

// One row of count sprite pixels at target (x, y) from sheet (sx, sy), the
// source running right or (mirrored) left. Unclipped: the caller clips, and
// has fetched the target and sheet pointers for this call.
void _spr_line(int32_t x, int32_t count, int32_t y, int32_t sx, int32_t sy);
void _spr_line_left(int32_t x, int32_t count, int32_t y, int32_t sx, int32_t sy);

}  // namespace pimlo::gfx
