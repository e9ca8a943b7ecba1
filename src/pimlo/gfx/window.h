// Windows: the window record and the window table, window and screen modes,
// where a screen sits in its window, and every window operation. Defined in
// window.cpp (presenting and shots are present.h). Called by scripts, the
// event pump, the frame step and the screen-shader module.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "pimlo/gfx/gfx.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace pimlo::gfx {

// A window's screen shader (shader.h); freeing it frees its GL objects and
// its context.
struct shader_t;
struct shader_free_t {
  void operator()(shader_t* s) const;  // defined with the shader
};
using shader_ptr_t = std::unique_ptr<shader_t, shader_free_t>;

// How the desktop window behaves.
enum class winmode_e : int32_t { resize = 1, fullscreen = 2, borderless = 3, fixed = 4 };

// How the screen is scaled and placed in its window; `none` until creation
// applies the requested mode.
enum class scrmode_e : int32_t { none = 0, stretch = 1, intscale = 2, scale = 3, fixed = 4, resize = 5 };

// Close reaction: called with the window's name.
using winclose_t = void (*)(const std::string& name);

// Owning handles of SDL objects: each is destroyed with its holder.
struct sdl_deleter_t {
  void operator()(SDL_Window* p) const;
  void operator()(SDL_Renderer* p) const;
  void operator()(SDL_Texture* p) const;
};
using sdl_window_t = std::unique_ptr<SDL_Window, sdl_deleter_t>;
using sdl_renderer_t = std::unique_ptr<SDL_Renderer, sdl_deleter_t>;
using sdl_texture_t = std::unique_ptr<SDL_Texture, sdl_deleter_t>;

// One window: the desktop window, its renderer and textures, and the screen
// surface that drawing targets. A renderer destroys its textures with it, so
// the textures are declared after it and go first.
struct window_t {
  std::string name;
  sdl_window_t sdl_win;
  sdl_renderer_t sdl_ren;  // none on the shader path
  sdl_texture_t scr_tex;   // ARGB8888 streaming, the screen's size
  winmode_e wmode = winmode_e::fixed;
  std::unique_ptr<surface_t> screen;  // "<name>_screen", not in the surface table
  surface_t* overlay = nullptr;       // borrowed from the surface table, protected while here
  sdl_texture_t ovl_tex;
  uint8_t ovl_key = 0;  // overlay pixels whose display-mapped index is this are clear
  bool persistent = false;
  double scale_x = 0;  // newwin's scale, or those given with "fixed" and "resize"
  double scale_y = 0;
  int32_t win_w = 0;  // windowed size in desktop pixels
  int32_t win_h = 0;
  scrmode_e smode = scrmode_e::none;
  int32_t trsp = -1;
  winclose_t on_close = nullptr;
  shader_ptr_t shader;         // none = SDL rendering; goes before the SDL window
  uint8_t disp_pal[256] = {};  // display palette map, applied only when presented
};

extern std::unordered_map<std::string, std::unique_ptr<window_t>> __windows;  // every window by name

// ---- Placement of a screen in its window ----

// Where a picture of a screen_w x screen_h screen lies in an area of
// area_w x area_h pixels, and at which scales. The area is the window's
// drawable size for the scale query and the desktop position of the screen
// (mouse mapping), the picture's size for screenshots, the framebuffer for
// presenting through a screen shader.
struct placement_t {
  double scale_x = 0;  // area pixels per screen pixel
  double scale_y = 0;
  int64_t x = 0;  // the picture's top-left corner in the area; negative when
  int64_t y = 0;  // the picture is larger than the area and cropped
  int64_t w = 0;  // the picture's size in area pixels
  int64_t h = 0;
};

// By screen mode:
// - "stretch": the picture fills the area; scales area / screen per axis.
// - "intscale": the smaller of the two integer quotients area / screen, the
//   picture centred. When the area is smaller than the screen on either axis
//   that scale is 0 and the picture empty: callers that divide by a scale
//   (mouse mapping) must test for it.
// - "scale": the smaller of the two real quotients, the picture centred.
// - "fixed", "resize": the given scales, the picture centred.
// - none (a mode never applied): the given scales, the picture filling the
//   area.
// Centring halves the margin rounding toward minus infinity. Sizes and
// margins of the real scales are truncated toward zero from doubles, so a
// huge scale never overflows. An empty screen gives an empty placement.
placement_t _placement(scrmode_e mode, double scale_x, double scale_y, int64_t screen_w, int64_t screen_h,
                       int64_t area_w, int64_t area_h);

// Where the window really shows its screen in an area of area_w x area_h
// pixels (its drawable): the one rectangle that presenting draws into and
// that the mouse is mapped through. The screen-shader path places it by
// _placement, its "scale" factor in single precision as its viewport is,
// and its y the top of a viewport whose rows count from the bottom (an odd
// margin's extra row lies above the picture). The SDL path too, but "fixed"
// and "resize" fill the window there, and "intscale" never goes below scale
// 1, so that a window smaller than its screen still shows it in its middle,
// as the renderer's letterbox does: margins halved toward zero.
placement_t _screen_rect(const window_t* win, int64_t area_w, int64_t area_h);
// The same for a picture of screen_w x screen_h placed by the window's rules
// (a shader shot of a target that is not the screen).
placement_t _screen_rect(const window_t* win, int64_t screen_w, int64_t screen_h, int64_t area_w, int64_t area_h);

// ---- Life cycle (called by the engine core) ----
void init_opengl();      // with video started: the context attributes
void shutdown_opengl();  // after the last window: the GL driver released, if a window loaded it
void init_windows();      // no window yet
void reset_windows();     // deletes the windows not marked persistent
void shutdown_windows();  // deletes every window

// What graphics asks of the modules above it, filled by the engine core
// (pimlo::link_modules) and nowhere else, which checks that both are set.
struct above_t {
  // The default close reaction: stops the running program, as the script's
  // stop does (the script runtime); inside a script call it ends that call.
  void (*stop)() = nullptr;
  // One pass of the event pump, run by the start-up splash after each of
  // its frames (input callbacks and close reactions run from it).
  void (*pump)() = nullptr;
};
extern above_t __above;
// The context attributes every OpenGL window and context asks for. Set
// again right before each is made: the SDL renderer of the other windows
// changes them when it makes its own context.
void _gl_attributes();

// ---- Windows ----
bool newwin(const std::string& name, int32_t w, int32_t h, double scale, const std::string& wmode,
            const std::string& smode, int32_t addr, bool persistent);
// The screen surface and the fields both creation paths share; false after
// the surface's error report. A negative address becomes the one chosen.
bool _fill_record(window_t* win, const std::string& name, int32_t w, int32_t h, double scale, int32_t& addr,
                  bool persistent);
sdl_window_t _prenewwin(const std::string& name, int32_t w, int32_t h, const std::string& wmode,
                        winmode_e& wmode_out, uint32_t flags, double scale);
// Enters the record in the table (it owns it from then on), selects it,
// applies the screen mode and plays the splash for a first window.
bool _postnewwin(std::unique_ptr<window_t> win, const std::string& name, const std::string& smode);
void delwin(const std::string& name);
// Destroys a record already taken out of the table.
void _delwin_t(std::unique_ptr<window_t> win);
void freewindows(bool all);
window_t* _getwin(const std::string& name);  // a window of the table, or null
window_t* _curwin();                         // the current window, or null
void window(const std::string& name);
void winmode(const std::string& mode);
std::string winmode();
void scrmode(const std::string& mode, double sx, double sy);
// The screen mode's text and the scales of the window's own placement.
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
// Makes the current window's SDL window again with SDL flags added or
// removed. The new window is made before the old one goes: false, with the
// old window untouched and the reason in SDL_GetError, when it cannot be.
bool _remake_window(uint32_t flags, bool remove);

}  // namespace pimlo::gfx
