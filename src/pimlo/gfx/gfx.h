// Graphics: the palette, the draw-state setters and surfaces. Every drawing
// call writes palette indices into surfaces whose pixels are parts of a
// memory chunk; colours appear only when a window is presented or
// photographed. The bottom of graphics: it knows windows only through the
// view that the window module registers. Windows, presenting and
// screenshots are declared in window.h.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace pimlo {
struct state_t;
}

namespace pimlo::gfx {

struct font_t;
struct window_t;

// One image of palette indices, w x h bytes in rows, in a part of a chunk.
struct surface_t {
  std::string name;
  uint32_t w = 0;
  uint32_t h = 0;
  uint8_t** px = nullptr;  // handle of the part: re-read at every use, the chunk may move
  std::string chunk;       // chunk that holds the pixels
  int32_t addr = 0;        // address of the first pixel in that chunk
  bool protect = false;    // a window shows it as its overlay: not deleted
};

// ---- Palette (module state read by presenting, screenshots and drawing) ----
extern uint32_t __plt[256];  // 0xFFRRGGBB; entry i >= __pltlen repeats entry i mod __pltlen
extern uint16_t __pltlen;
extern const uint32_t __default_palette[34];  // index 0 black, 33 white

uint16_t palette(const uint32_t* colours, uint16_t n);
uint16_t palette(const std::vector<uint32_t>& colours);
uint16_t palette(const std::string& name);
std::vector<uint32_t> palette();
uint16_t _pngpalette(const std::string& name);
double _oklab_L(uint8_t r, uint8_t g, uint8_t b);
void darkestbrightest(uint8_t* darkest, uint8_t* brightest);
uint32_t rgb(uint8_t r, uint8_t g, uint8_t b);
uint32_t hsv(uint8_t h, uint8_t s, uint8_t v);

// ---- Draw-state setters (the current record of pimlo::__state) ----
void camera(int32_t x, int32_t y);
void camera();
void tcamera(int32_t dx, int32_t dy);
void clip(int32_t x, int32_t y, int32_t w, int32_t h, bool camera_relative);
void clip();
void color(uint16_t word);
void color(uint8_t primary, uint8_t secondary);
void pal(uint8_t c0, uint8_t c1, bool screen);
void pal(const std::vector<std::pair<uint8_t, uint8_t>>& pairs, bool screen);
void pal();

// ---- Life cycle (called by the engine core) ----
// The default palette, the placeholder target and the draw defaults of the
// current state. Fonts (text.h) and windows (window.h) have their own.
void init_gfx();
void reset_gfx();  // every registered surface, the camera and the maps
// Every registered surface and the placeholder, then the fonts and text
// (shutdown_text), then the closing line.
void shutdown_gfx();

// ---- Surfaces ----
std::string _newsrfname();
// A surface record and its pixels, not registered; null after the error.
std::unique_ptr<surface_t> _newsrf_t(uint32_t w, uint32_t h, const std::string& name, int32_t& addr);
bool _newsrf(uint32_t w, uint32_t h, const std::string& name, int32_t& addr);
bool _newsrf(const std::string& data, const std::string& name, int32_t& addr);
bool _pngsrf(const std::string& file, const std::string& name, int32_t& addr);
std::string newsrf(const std::string& data, const std::string& name, int32_t addr);
std::string newsrf(const std::string& data, int32_t addr);
std::string newsrf(uint32_t w, uint32_t h, const std::string& name, int32_t addr);
std::string newsrf(uint32_t w, uint32_t h, int32_t addr);
// Releases the pixels of a surface already taken out of its table (or off
// its window), moves the states off it and destroys it.
void _delsrf_t(std::unique_ptr<surface_t> s);
void delsrf(const std::string& name);
void _protect_srf(const std::string& name, bool protect);
surface_t* _getsrf(const std::string& name);  // a registered surface, or null
void target();
void target(const std::string& name);
std::string srfname();
bool _is_target_window();
void srfsize(int32_t* w, int32_t* h);
void srfsize(const std::string& name, int32_t* w, int32_t* h);
void srfmem(int32_t* addr, int32_t* size, std::string* chunk);
void srfmem(const std::string& name, int32_t* addr, int32_t* size, std::string* chunk);
void _srfsize(const surface_t* s, int32_t* w, int32_t* h);
void _srfmem(const surface_t* s, int32_t* addr, int32_t* size, std::string* chunk);
std::string expsrf();

// ---- Draw-state repairs ----
// In all eight records: a target equal to the surface goes back to the
// record's window screen, or to the placeholder "pixel" without a window,
// with the clip reset to the whole new target; a sprite sheet equal to it
// is cleared. Called as a surface or a window screen goes away.
void _reset_target(surface_t* surface);
void _reset_spritesheet(surface_t* surface);
surface_t* _placeholder();  // the 1 x 1 surface "pixel"
void _srf_size(const surface_t* s, int32_t* w, int32_t* h);
// Works out again the clip rectangle cut to the target that the drawing calls
// of a record read (its cache): after its clip or target changed.
void _refresh_view(state_t& s);

}  // namespace pimlo::gfx
