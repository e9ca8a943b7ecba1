// Graphics: the palette, the draw-state setters, surfaces, windows and their
// presentation. Every drawing call writes palette indices into surfaces whose
// pixels are parts of a memory chunk; colours appear only when a window is
// presented or photographed.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace pimlo::gfx {

struct font_t;
struct shader_t;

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

enum class winmode_e : int32_t { resize = 1, fullscreen = 2, borderless = 3, fixed = 4 };

// Close reaction: called with the window's name.
using winclose_t = void (*)(const std::string& name);

// One window: the desktop window, its renderer and textures, and the screen
// surface that drawing targets.
struct window_t {
  std::string name;
  SDL_Window* sdl_win = nullptr;
  SDL_Renderer* sdl_ren = nullptr;  // none on the shader path
  SDL_Texture* scr_tex = nullptr;   // ARGB8888 streaming, the screen's size
  winmode_e wmode = winmode_e::fixed;
  surface_t* screen = nullptr;   // owned; "<name>_screen", not in the surface table
  surface_t* overlay = nullptr;  // borrowed from the surface table, protected while here
  SDL_Texture* ovl_tex = nullptr;
  uint8_t ovl_key = 0;  // overlay pixels whose display-mapped index is this are clear
  bool persistent = false;
  double scale_x = 0;
  double scale_y = 0;
  int32_t win_w = 0;  // windowed size in desktop pixels
  int32_t win_h = 0;
  int32_t smode = 0;  // screen mode 1 stretch, 2 intscale, 3 scale, 4 fixed, 5 resize
  int32_t trsp = -1;
  winclose_t on_close = nullptr;
  shader_t* shader = nullptr;  // owned; none = SDL rendering
  uint8_t disp_pal[256] = {};  // display palette map, applied only when presented
};

// ---- Palette (module state read by presenting, screenshots and drawing) ----
extern uint32_t __plt[256];  // 0xFFRRGGBB; entry i >= __pltlen repeats entry i mod __pltlen
extern uint16_t __pltlen;
extern uint8_t __darkest;
extern uint8_t __brightest;
extern const std::unordered_map<std::string, std::vector<uint32_t>> __pltpresets;
extern surface_t* __placeholder;  // the 1 x 1 target "pixel" while a state has no window
extern bool __init;
extern std::unordered_map<std::string, surface_t*> __surfaces;
extern std::unordered_map<std::string, window_t*> __windows;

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
void init_opengl();
void init_gfx();
void flip_all();
void reset_gfx();
void shutdown_gfx();

// ---- Surfaces ----
std::string _newsrfname();
surface_t* _newsrf_t(uint32_t w, uint32_t h, const std::string& name, int32_t& addr);
bool _newsrf(uint32_t w, uint32_t h, const std::string& name, int32_t& addr);
bool _newsrf(const std::string& data, const std::string& name, int32_t& addr);
bool _pngsrf(const std::string& file, const std::string& name, int32_t& addr);
std::string newsrf(const std::string& data, const std::string& name, int32_t addr);
std::string newsrf(const std::string& data, int32_t addr);
std::string newsrf(uint32_t w, uint32_t h, const std::string& name, int32_t addr);
std::string newsrf(uint32_t w, uint32_t h, int32_t addr);
void _delsrf_t(surface_t* s);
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
void srfshot(const std::string& path, int32_t w, int32_t h, bool with_shader);
void srfshot(const std::string& path, double scale, bool with_shader);
void srfshot(const std::string& path);

// What the drawing-state repairs need to know of windows and surfaces.
surface_t* _win_screen(const window_t* win);  // the window's screen surface
surface_t* _placeholder();                    // the 1 x 1 surface "pixel"
void _srf_size(const surface_t* s, int32_t* w, int32_t* h);

// ---- Windows ----
bool newwin(const std::string& name, int32_t w, int32_t h, double scale, const std::string& wmode,
            const std::string& smode, int32_t addr, bool persistent);
SDL_Window* _prenewwin(const std::string& name, int32_t w, int32_t h, const std::string& wmode,
                       winmode_e& wmode_out, uint32_t flags, double scale);
bool _postnewwin(window_t* win, const std::string& name, const std::string& smode);
void delwin(const std::string& name);
void _delwin_t(window_t* win);
void freewindows(bool all);
window_t* _getwin(const std::string& name);  // a window of the table, or null
window_t* _curwin();                         // the current window, or null
void window(const std::string& name);
void winmode(const std::string& mode);
std::string winmode();
void scrmode(const std::string& mode, double sx, double sy);
std::string scrmode(double* sx, double* sy);
void _apply_scrmode();
void scrsize(int32_t w, int32_t h);
void scrsize(int32_t* w, int32_t* h);
void _window_size_react(uint32_t sdl_window_id, int32_t w, int32_t h);
void _window_close_react(uint32_t sdl_window_id);
void _auto_stop(const std::string& name);
void _screen_pos(int32_t* x, int32_t* y, double* sx, double* sy);
void wintitle(const std::string& title);
std::string wintitle();
std::string winname();
void winoverlay(const std::string& surface, uint8_t key);
std::string winoverlay();
void wintop(bool flag);
bool wintop();
void wintrsp(int32_t colour, bool flag);
int32_t wintrsp();
void windisp(int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1);
void winlay(int32_t x, int32_t y, int32_t w, int32_t h);
void winlay(int32_t* x, int32_t* y, int32_t* w, int32_t* h);
void winfocus(bool flag);
bool winfocus();
void winonclose(winclose_t fn);
SDL_Window* _get_sdl_win();
void _remake_window(uint32_t flags, bool remove);
void _update_shaders_palette();

// ---- Presenting ----
void flip();
void flip(const std::string& name);
void _flip(window_t* win);
// The colour word that each index shows: palette entry disp_pal[i]; entries
// whose mapped index is `clear_key` (0-255, or -1 for none) get alpha 0.
void _present_table(const uint8_t* disp_pal, int clear_key, uint32_t* table);
// Converts w x h pixels through a 256-entry table into rows `pitch` bytes apart.
void _present_pixels(const uint8_t* src, uint32_t w, uint32_t h, const uint32_t* table, uint8_t* dst,
                     int pitch);

}  // namespace pimlo::gfx
