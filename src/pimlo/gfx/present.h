// Presenting and screenshots: a window's screen shown through its display
// map and the palette, on the SDL path or through its screen shader, and
// shots of the current target as its window shows it. Defined in
// present.cpp; called by the frame step, the splash, the exporter and
// scripts.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "pimlo/gfx/window.h"

namespace pimlo::gfx {

// Every window, once per frame step (and per splash frame).
void flip_all();
void flip();
void flip(const std::string& name);
void _flip(window_t* win);
// The SDL path of _flip without its present: the screen and overlay
// uploaded and copied into the window's rectangle, on the renderer's back
// buffer.
void _compose(window_t* win);
// The colour word that each index shows: palette entry disp_pal[i]; entries
// whose mapped index is `clear_key` (0-255, or -1 for none) get alpha 0.
void _present_table(const uint8_t* disp_pal, int clear_key, uint32_t* table);
// Converts w x h pixels through a 256-entry table into rows `pitch` bytes apart.
void _present_pixels(const uint8_t* src, uint32_t w, uint32_t h, const uint32_t* table, uint8_t* dst,
                     int pitch);

// ---- Screenshots ----
void srfshot(const std::string& path, int32_t w, int32_t h, bool with_shader);
void srfshot(const std::string& path, double scale, bool with_shader);
void srfshot(const std::string& path);
// Saves a shot's w x h pixels as an 8-bit PNG through the save writer:
// palette indices with the palette's colours, or RGBA (a shot through a
// screen shader). An old file of that name stays whole when the new one
// cannot be written.
void _save_shot(const std::string& path, const std::vector<uint8_t>& image, uint32_t w, uint32_t h, bool rgba);

}  // namespace pimlo::gfx
