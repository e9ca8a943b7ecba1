// Windows: the window table, creation on the SDL path (a first window plays
// the splash), deletion, window and screen modes, the placement of a screen
// in its window, the screen rebuild, the reactions to the window system's
// resize and close events, and every window query and setter (presenting
// and shots are present.cpp). Globals: the window table and what graphics
// reaches above itself (__above). Called by scripts, the event pump, the
// core's life cycle, presenting and the screen-shader module.
#include "pimlo/gfx/window.h"

#include <SDL.h>
#include <lodepng.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>

#include "pimlo/base/debug.h"
#include "pimlo/base/guard.h"
#include "pimlo/base/math.h"
#include "pimlo/base/quit.h"
#include "pimlo/file/file.h"
#include "pimlo/memory/memory.h"
#include "pimlo/gfx/shader.h"
#include "pimlo/gfx/splash.h"
#include "pimlo/gfx/state.h"

namespace pimlo::gfx {

std::unordered_map<std::string, std::unique_ptr<window_t>> __windows;  // every window by name; owns the records

above_t __above;  // the runtime's stop and the event pump, filled by the core

namespace {
bool __gl_loaded = false;  // the GL driver is held loaded (from the first window on)

// Mode texts and values, one table per mode enum, read both ways: parsing
// and writing a mode cannot drift apart.
template <class mode_e>
struct mode_text_t {
  const char* text;
  mode_e mode;
};
constexpr mode_text_t<winmode_e> __winmodes[] = {{"resize", winmode_e::resize},
                                                 {"fullscreen", winmode_e::fullscreen},
                                                 {"borderless", winmode_e::borderless},
                                                 {"fixed", winmode_e::fixed}};
constexpr mode_text_t<scrmode_e> __scrmodes[] = {{"stretch", scrmode_e::stretch},
                                                 {"intscale", scrmode_e::intscale},
                                                 {"scale", scrmode_e::scale},
                                                 {"fixed", scrmode_e::fixed},
                                                 {"resize", scrmode_e::resize}};

// The mode a text names; false for a text that names none.
template <class mode_e, size_t n>
bool parse_mode(const mode_text_t<mode_e> (&table)[n], const std::string& text, mode_e* mode) {
  for (const auto& m : table) {
    if (text == m.text) {
      *mode = m.mode;
      return true;
    }
  }
  return false;
}

// The text of a mode; null for a value the table does not hold.
template <class mode_e, size_t n>
const char* mode_text(const mode_text_t<mode_e> (&table)[n], mode_e mode) {
  for (const auto& m : table)
    if (m.mode == mode) return m.text;
  return nullptr;
}

sdl_texture_t make_texture(SDL_Renderer* ren, int w, int h) {
  return sdl_texture_t(SDL_CreateTexture(ren, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h));
}

sdl_texture_t make_overlay_texture(SDL_Renderer* ren, const surface_t* ovl) {
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
  sdl_texture_t t = make_texture(ren, int(ovl->w), int(ovl->h));
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
  if (t) SDL_SetTextureBlendMode(t.get(), SDL_BLENDMODE_BLEND);
  return t;
}

window_t* by_sdl_id(uint32_t id) {
  SDL_Window* sw = SDL_GetWindowFromID(id);
  if (!sw) return nullptr;
  for (auto& kv : __windows)
    if (kv.second->sdl_win.get() == sw) return kv.second.get();
  return nullptr;
}

// Screen texture, overlay texture, renderer and window, in that order.
void destroy_sdl(window_t* win) {
  win->scr_tex.reset();
  win->ovl_tex.reset();
  win->sdl_ren.reset();
  win->sdl_win.reset();
}

// Takes a window out of the table; null when there is none of that name.
std::unique_ptr<window_t> take_window(const std::string& name) {
  auto it = __windows.find(name);
  if (it == __windows.end()) return nullptr;
  std::unique_ptr<window_t> win = std::move(it->second);
  __windows.erase(it);
  return win;
}

}  // namespace

void sdl_deleter_t::operator()(SDL_Window* p) const { SDL_DestroyWindow(p); }
void sdl_deleter_t::operator()(SDL_Renderer* p) const { SDL_DestroyRenderer(p); }
void sdl_deleter_t::operator()(SDL_Texture* p) const { SDL_DestroyTexture(p); }

bool _fill_record(window_t* win, const std::string& name, int32_t w, int32_t h, double scale, int32_t& addr,
                  bool persistent) {
  win->screen = _newsrf_t(uint32_t(w), uint32_t(h), name + "_screen", addr);
  if (!win->screen) return false;
  win->name = name;
  win->scale_x = win->scale_y = scale;
  win->win_w = math::trunc32(w * scale);
  win->win_h = math::trunc32(h * scale);
  win->trsp = -1;
  win->persistent = persistent;
  for (int i = 0; i < 256; ++i) win->disp_pal[i] = uint8_t(i);
  return true;
}

void _gl_attributes() {
  SDL_GL_SetAttribute(SDL_GL_ACCELERATED_VISUAL, 1);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 2);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
}

void init_opengl() {
  _gl_attributes();
  debug::log("OpenGL initialized.");
}

namespace {
// Loads the GL driver before the program's first window and keeps it loaded
// until shut-down. SDL otherwise unloads the driver whenever its last OpenGL
// window goes, which every switch between SDL and shader rendering and every
// reset of the last window does (the SDL renderer draws through OpenGL too),
// and on EGL (offscreen, Wayland) each load keeps some 16 kB for good: after
// about a thousand switches no renderer could be made. A program that makes
// no window never loads it. A platform without OpenGL fails here quietly, as
// its first OpenGL window will.
void keep_gl_loaded() {
  if (!__gl_loaded) __gl_loaded = SDL_GL_LoadLibrary(nullptr) == 0;
}
}  // namespace

void shutdown_opengl() {
  if (__gl_loaded) SDL_GL_UnloadLibrary();
  __gl_loaded = false;
}

void init_windows() { freewindows(true); }

void reset_windows() { freewindows(false); }

void shutdown_windows() { freewindows(true); }

// ---------------------------------------------------------------- creation

sdl_window_t _prenewwin(const std::string& name, int32_t w, int32_t h, const std::string& wmode,
                        winmode_e& wmode_out, uint32_t flags, double scale) {
  if (name.empty()) {
    debug::r_log("Could not create window: name cannot be empty.");
    return nullptr;
  }
  // A negative size is no more a window than a zero one.
  if (w <= 0 || h <= 0) {
    debug::r_log("Could not create window: width and height cannot be 0.");
    return nullptr;
  }
  if (_getwin(name)) {
    debug::w_log("Window '" + name + "' already exists, deleting it.");
    _delwin_t(take_window(name));
  }
  int32_t ww = math::trunc32(w * scale), wh = math::trunc32(h * scale);
  // Any text that names no window mode makes a fixed window.
  if (!parse_mode(__winmodes, wmode, &wmode_out)) wmode_out = winmode_e::fixed;
  switch (wmode_out) {
    case winmode_e::resize:
      flags |= SDL_WINDOW_RESIZABLE;
      break;
    case winmode_e::fullscreen: {
      SDL_Rect r{0, 0, ww, wh};
      if (SDL_GetDisplayBounds(0, &r) == 0) {
        ww = r.w;
        wh = r.h;
      }
      flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
      break;
    }
    case winmode_e::borderless:
      flags |= SDL_WINDOW_BORDERLESS;
      break;
    case winmode_e::fixed:
      break;
  }
  keep_gl_loaded();
  if (flags & SDL_WINDOW_OPENGL) _gl_attributes();
  sdl_window_t sw(SDL_CreateWindow("PIMLO", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, ww, wh, flags));
  if (!sw) {
    // An OpenGL window that cannot be made is not the end: the shader path
    // falls back to the SDL path.
    std::string text = "Could not create '" + name + "' window: " + SDL_GetError();
    if (flags & SDL_WINDOW_OPENGL)
      debug::w_log(text);
    else
      debug::r_log(text);
  }
  return sw;
}

bool newwin(const std::string& name, int32_t w, int32_t h, double scale, const std::string& wmode,
            const std::string& smode, int32_t addr, bool persistent) {
  // The record owns each SDL object as it is made, so a failure or an error
  // report that unwinds destroys what was made.
  auto win = std::make_unique<window_t>();
  win->sdl_win = _prenewwin(name, w, h, wmode, win->wmode, 0, scale);
  if (!win->sdl_win) return false;
  win->sdl_ren.reset(SDL_CreateRenderer(win->sdl_win.get(), -1, SDL_RENDERER_ACCELERATED));
  if (!win->sdl_ren) {
    std::string err = SDL_GetError();
    win->sdl_win.reset();
    debug::r_log("Could not create renderer for '" + name + "' window: " + err);
    return false;
  }
  win->scr_tex = make_texture(win->sdl_ren.get(), w, h);
  if (!win->scr_tex) {
    std::string err = SDL_GetError();
    destroy_sdl(win.get());
    debug::r_log("Could not create texture for '" + name + "' window: " + err);
    return false;
  }
  SDL_SetRenderDrawColor(win->sdl_ren.get(), 0, 0, 0, 255);
  SDL_RenderClear(win->sdl_ren.get());
  if (!_fill_record(win.get(), name, w, h, scale, addr, persistent)) return false;
  return _postnewwin(std::move(win), name, smode);
}

bool _postnewwin(std::unique_ptr<window_t> made, const std::string& name, const std::string& smode) {
  bool first = __windows.empty();
  window_t* win = made.get();
  __windows[name] = std::move(made);
  window(name);
  scrmode(smode, win->scale_x, win->scale_y);
  win->on_close = _auto_stop;
  debug::log("Created new window '" + name + "'.");
  if (first) {
    clip();
    // The start-up splash, with its own presenting, pacing and event loop;
    // a close reaction run by its event pump may delete the window.
    boot_anim();
    if (!_getwin(name)) {
      debug::log("Window closed before the end of the boot sequence.");
      return false;
    }
  }
  SDL_SetWindowTitle(_getwin(name)->sdl_win.get(), name.c_str());
  return true;
}

// ---------------------------------------------------------------- deletion

void _delwin_t(std::unique_ptr<window_t> win) {
  debug::log("Deleting window '" + win->name + "'.");
  window_t* next = __windows.empty() ? nullptr : __windows.begin()->second.get();
  state::replace_win(win.get(), next);
  if (win->screen) _delsrf_t(std::move(win->screen));  // also moves the states that targeted it
  if (win->overlay) win->overlay->protect = false;
  win->shader.reset();  // its context goes while its window still exists
  destroy_sdl(win.get());
}

void delwin(const std::string& name) {
  std::unique_ptr<window_t> win = take_window(name);
  if (!win) {
    debug::w_log("Could not delete inexistant window '" + name + "'.");
    return;
  }
  _delwin_t(std::move(win));
}

void freewindows(bool all) {
  std::vector<std::string> names;
  for (const auto& kv : __windows)
    if (all || !kv.second->persistent) names.push_back(kv.first);
  for (const auto& n : names)
    if (std::unique_ptr<window_t> win = take_window(n)) _delwin_t(std::move(win));
}

window_t* _getwin(const std::string& name) {
  auto it = __windows.find(name);
  return it == __windows.end() ? nullptr : it->second.get();
}

window_t* _curwin() { return __state ? __state->win : nullptr; }

void window(const std::string& name) {
  window_t* win = _getwin(name);
  if (!win) {
    debug::r_log("Window '" + name + "' doesn't exist.");
    return;
  }
  __state->win = win;
  target();
}

// ---------------------------------------------------------------- modes

void winmode(const std::string& mode) {
  window_t* win = _curwin();
  if (!win) return;
  winmode_e old = win->wmode, wanted = old;
  if (!parse_mode(__winmodes, mode, &wanted)) {
    debug::r_log("Window mode '" + mode + "' doesn't exist.");
    return;
  }
  win->wmode = wanted;
  SDL_Window* sw = win->sdl_win.get();
  switch (wanted) {
    case winmode_e::resize:
      SDL_SetWindowFullscreen(sw, 0);
      SDL_SetWindowBordered(sw, SDL_TRUE);
      SDL_SetWindowResizable(sw, SDL_TRUE);
      break;
    case winmode_e::fullscreen:
      SDL_SetWindowResizable(sw, SDL_FALSE);
      SDL_SetWindowBordered(sw, SDL_TRUE);
      SDL_SetWindowFullscreen(sw, SDL_WINDOW_FULLSCREEN_DESKTOP);
      break;
    case winmode_e::borderless:
      SDL_SetWindowFullscreen(sw, 0);
      SDL_SetWindowResizable(sw, SDL_FALSE);
      SDL_SetWindowBordered(sw, SDL_FALSE);
      break;
    case winmode_e::fixed:
      SDL_SetWindowFullscreen(sw, 0);
      SDL_SetWindowResizable(sw, SDL_FALSE);
      SDL_SetWindowBordered(sw, SDL_TRUE);
      break;
  }
  if (win->wmode != winmode_e::fullscreen) {
    SDL_SetWindowSize(sw, win->win_w, win->win_h);
    if (old == winmode_e::fullscreen) SDL_SetWindowPosition(sw, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
  }
}

std::string winmode() {
  window_t* win = _curwin();
  if (!win) return "";
  const char* text = mode_text(__winmodes, win->wmode);
  return text ? text : "none";
}

void scrmode(const std::string& mode, double sx, double sy) {
  window_t* win = _curwin();
  if (!win) return;
  scrmode_e wanted = scrmode_e::none;
  if (!parse_mode(__scrmodes, mode, &wanted)) {
    debug::r_log("Screen mode '" + mode + "' doesn't exist.");
    return;
  }
  if (wanted == scrmode_e::resize && (!(sx > 0) || !(sy > 0))) {
    debug::r_log("Cannot set screen mode as 'resize' with scale of 0 or less.");
    return;
  }
  win->smode = wanted;
  if (wanted == scrmode_e::fixed || wanted == scrmode_e::resize) {
    win->scale_x = sx;
    win->scale_y = sy;
  }
  _apply_scrmode();
}

void _apply_scrmode() {
  // The renderer keeps no placement of its own (no logical size, no render
  // scale): every present copies the screen into _screen_rect, the same
  // rectangle the mouse is mapped through.
  window_t* win = _curwin();
  if (!win || !win->sdl_ren) return;
  SDL_RenderClear(win->sdl_ren.get());
}

placement_t _placement(scrmode_e mode, double scale_x, double scale_y, int64_t screen_w, int64_t screen_h,
                       int64_t area_w, int64_t area_h) {
  placement_t p;
  if (screen_w <= 0 || screen_h <= 0) return p;
  const double sw = double(screen_w), sh = double(screen_h);
  switch (mode) {
    case scrmode_e::stretch:
      p.scale_x = double(area_w) / sw;
      p.scale_y = double(area_h) / sh;
      p.w = area_w;
      p.h = area_h;
      break;
    case scrmode_e::intscale: {
      int64_t k = std::min(area_w / screen_w, area_h / screen_h);
      p.scale_x = p.scale_y = double(k);
      p.w = screen_w * k;
      p.h = screen_h * k;
      p.x = (area_w - p.w) >> 1;
      p.y = (area_h - p.h) >> 1;
      break;
    }
    case scrmode_e::scale:
      scale_x = scale_y = std::min(double(area_w) / sw, double(area_h) / sh);
      [[fallthrough]];
    case scrmode_e::fixed:
    case scrmode_e::resize:
      p.scale_x = scale_x;
      p.scale_y = scale_y;
      p.w = math::trunc64(sw * scale_x);
      p.h = math::trunc64(sh * scale_y);
      p.x = math::trunc64(double(area_w) - sw * scale_x) >> 1;
      p.y = math::trunc64(double(area_h) - sh * scale_y) >> 1;
      break;
    case scrmode_e::none:
      p.scale_x = scale_x;
      p.scale_y = scale_y;
      p.w = area_w;
      p.h = area_h;
      break;
  }
  return p;
}

placement_t _screen_rect(const window_t* win, int64_t area_w, int64_t area_h) {
  const int64_t sw = win->screen ? win->screen->w : 0, sh = win->screen ? win->screen->h : 0;
  return _screen_rect(win, sw, sh, area_w, area_h);
}

placement_t _screen_rect(const window_t* win, int64_t sw, int64_t sh, int64_t area_w, int64_t area_h) {
  scrmode_e mode = win->smode;
  double sx = win->scale_x, sy = win->scale_y;
  if (!win->shader) {
    if (mode == scrmode_e::fixed || mode == scrmode_e::resize) {
      mode = scrmode_e::none;
    } else if (mode == scrmode_e::intscale && (area_w < sw || area_h < sh)) {
      // The renderer's own letterbox: scale 1, margins halved toward zero.
      placement_t p = _placement(scrmode_e::fixed, 1, 1, sw, sh, area_w, area_h);
      p.x = (area_w - p.w) / 2;
      p.y = (area_h - p.h) / 2;
      return p;
    }
    return _placement(mode, sx, sy, sw, sh, area_w, area_h);
  }
  placement_t p = _placement(mode, sx, sy, sw, sh, area_w, area_h);
  if (mode == scrmode_e::scale && sw > 0 && sh > 0) {
    // The shader path's real scale is a float: it can be a row or a column
    // away from the doubles of _placement (2 x 7 in 9 x 31).
    const float r = std::min(float(area_h) / float(sh), float(area_w) / float(sw));
    p.scale_x = p.scale_y = double(r);
    p.x = math::trunc64(float(area_w) - float(sw) * r) >> 1;
    p.y = math::trunc64(float(area_h) - float(sh) * r) >> 1;
    p.w = math::trunc64(float(sw) * r);
    p.h = math::trunc64(float(sh) * r);
  }
  // The viewport's y is the margin below the picture (GL counts rows from
  // the bottom); the top is what is left above it.
  if (p.h > 0) p.y = area_h - p.y - p.h;
  return p;
}

std::string scrmode(double* sx, double* sy) {
  window_t* win = _curwin();
  if (!win) return "";
  int ww = 0, wh = 0;
  SDL_GetWindowSize(win->sdl_win.get(), &ww, &wh);
  placement_t p = _placement(win->smode, win->scale_x, win->scale_y, win->screen->w, win->screen->h, ww, wh);
  if (sx) *sx = p.scale_x;
  if (sy) *sy = p.scale_y;
  const char* text = mode_text(__scrmodes, win->smode);
  return text ? text : "";
}

// ---------------------------------------------------------------- screen size

namespace {
// Where a rebuilt screen of `size` bytes may start: its own address while it
// ends before the next part of the chunk; otherwise -1 (first fit), so a
// larger screen never spreads over the objects that follow it.
int32_t rebuilt_addr(const surface_t* old, uint64_t size) {
  const memory::chunk_t* c = memory::_find_chk(old->chunk);
  if (!c) return -1;
  uint32_t start = uint32_t(old->addr);
  auto next = c->parts.upper_bound(start);
  if (next == c->parts.end() || uint64_t(start) + size <= next->first) return old->addr;
  return -1;
}
}  // namespace

void scrsize(int32_t w, int32_t h) {
  window_t* win = _curwin();
  if (!win) return;
  surface_t* old = win->screen.get();
  if (uint32_t(w) == old->w && uint32_t(h) == old->h) return;
  sdl_texture_t tex;
  if (win->sdl_ren) {
    tex = make_texture(win->sdl_ren.get(), w, h);
    if (!tex) {
      debug::r_log(std::string("Attempt to resize screen failed - could not create new screen texture: ") +
                   SDL_GetError());
      return;
    }
  }
  std::unique_ptr<surface_t> replaced;  // the old record, destroyed once no state points at it
  {
    memory::chunk_guard_t g(old->chunk);
    uint64_t size = uint64_t(uint32_t(w)) * uint32_t(h);
    int32_t addr = rebuilt_addr(old, size);
    // The old part goes first (a new one cannot share its start). Until the
    // new screen exists the guard below can put the old one back, so the
    // window never refers to released bytes, even when the request fails by
    // an error report that unwinds.
    memory::unreq(old->px);
    on_exit_t restore([old] {
      old->px = memory::reqchk(uint32_t(old->addr), old->w * old->h, old->name + "_srf", true);
    });
    std::unique_ptr<surface_t> fresh = _newsrf_t(uint32_t(w), uint32_t(h), old->name, addr);
    if (!fresh) return;
    restore.dismiss();
    replaced = std::exchange(win->screen, std::move(fresh));
  }
  if (tex) win->scr_tex = std::move(tex);
  _reset_target(old);
  _reset_spritesheet(old);
  _shader_feed_sizes(win);
  _apply_scrmode();
}

void scrsize(int32_t* w, int32_t* h) {
  window_t* win = _curwin();
  if (!win) return;
  if (w) *w = int32_t(win->screen->w);
  if (h) *h = int32_t(win->screen->h);
}

// ---------------------------------------------------------------- reactions

void _window_size_react(uint32_t sdl_window_id, int32_t w, int32_t h) {
  window_t* win = by_sdl_id(sdl_window_id);
  if (!win) return;
  if (win->wmode != winmode_e::fullscreen) {
    win->win_w = w;
    win->win_h = h;
  }
  _shader_feed_sizes(win);
  if (win->smode == scrmode_e::resize) {
    // A window dragged below its scale still keeps a 1 x 1 screen: SDL
    // refuses a texture of zero rows or columns, and that refusal must not
    // stop the game.
    int32_t sw = std::max(1, math::trunc32(std::trunc(w / win->scale_x)));
    int32_t sh = std::max(1, math::trunc32(std::trunc(h / win->scale_y)));
    window_t* saved = __state->win;
    __state->win = win;
    // Into the state current at the end (a console print selects state 0).
    on_exit_t back([saved] { __state->win = saved; });
    scrsize(sw, sh);
  }
}

void _auto_stop(const std::string&) { __above.stop(); }

void _window_close_react(uint32_t sdl_window_id) {
  window_t* win = by_sdl_id(sdl_window_id);
  if (!win) return;
  std::string name = win->name;
  winclose_t react = win->on_close;
  if (react && react != _auto_stop) react(name);
  delwin(name);
  if (react == _auto_stop) __above.stop();
  if (__windows.empty()) input::quit();
}

void winonclose(winclose_t fn) {
  if (window_t* win = _curwin()) win->on_close = fn;
}

void _screen_pos(int32_t* x, int32_t* y, double* sx, double* sy) {
  window_t* win = _curwin();
  if (!win) return;
  int px = 0, py = 0, ww = 0, wh = 0;
  SDL_GetWindowPosition(win->sdl_win.get(), &px, &py);
  SDL_GetWindowSize(win->sdl_win.get(), &ww, &wh);
  double ex = 0, ey = 0;
  scrmode(&ex, &ey);
  int64_t hw = int64_t(win->screen->w) / 2, hh = int64_t(win->screen->h) / 2;
  if (x) *x = math::trunc32(double(ww / 2 + px) - double(hw) * ex);
  if (y) *y = math::trunc32(double(wh / 2 + py) - double(hh) * ey);
  if (sx) *sx = ex;
  if (sy) *sy = ey;
}

// ---------------------------------------------------------------- properties

void wintitle(const std::string& title) {
  if (window_t* win = _curwin()) SDL_SetWindowTitle(win->sdl_win.get(), title.c_str());
}

std::string wintitle() {
  window_t* win = _curwin();
  return win ? SDL_GetWindowTitle(win->sdl_win.get()) : "";
}

std::string winname() {
  window_t* win = _curwin();
  return win ? win->name : "";
}

void winoverlay(const std::string& surface, uint8_t key) {
  window_t* win = _curwin();
  if (!win) return;
  if (surface.empty()) {
    if (win->overlay) win->overlay->protect = false;
    win->overlay = nullptr;
    win->ovl_tex.reset();
    debug::log("Removed overlay on " + win->name);
    return;
  }
  surface_t* s = _getsrf(surface);
  if (!s) {
    debug::r_log("Cannot use inexistant surface '" + surface + "' as sreen overlay.");
    return;
  }
  if (win->overlay) win->overlay->protect = false;
  win->ovl_tex.reset();
  win->overlay = s;
  s->protect = true;
  if (!win->shader && win->sdl_ren) win->ovl_tex = make_overlay_texture(win->sdl_ren.get(), s);
  win->ovl_key = key;
  _shader_feed_sizes(win);
  debug::log("Set " + surface + " as overlay surface for " + win->name);
}

std::string winoverlay() {
  window_t* win = _curwin();
  return win && win->overlay ? win->overlay->name : "";
}

void wintop(bool flag) {
  window_t* win = _curwin();
  if (win && !_remake_window(SDL_WINDOW_ALWAYS_ON_TOP, !flag))
    debug::r_log("Could not create '" + win->name + "' window: " + SDL_GetError());
}

bool wintop() {
  window_t* win = _curwin();
  return win && win->sdl_win && (SDL_GetWindowFlags(win->sdl_win.get()) & SDL_WINDOW_ALWAYS_ON_TOP);
}

void wintrsp(int32_t, bool) {
  if (_curwin()) debug::r_log("Transparent windows are not supported on this OS.");
}

int32_t wintrsp() {
  window_t* win = _curwin();
  return win ? win->trsp : -1;
}

void windisp(int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1) {
  window_t* win = _curwin();
  if (!win) return;
  int d = SDL_GetWindowDisplayIndex(win->sdl_win.get());
  SDL_Rect r{0, 0, 0, 0};
  SDL_GetDisplayBounds(d < 0 ? 0 : d, &r);
  if (x0) *x0 = r.x;
  if (y0) *y0 = r.y;
  if (x1) *x1 = r.x + r.w;
  if (y1) *y1 = r.y + r.h;
}

void winlay(int32_t x, int32_t y, int32_t w, int32_t h) {
  window_t* win = _curwin();
  if (!win) return;
  SDL_SetWindowPosition(win->sdl_win.get(), x, y);
  if (w > 0 && h > 0) {
    SDL_SetWindowSize(win->sdl_win.get(), w, h);
    _window_size_react(SDL_GetWindowID(win->sdl_win.get()), w, h);
  }
}

void winlay(int32_t* x, int32_t* y, int32_t* w, int32_t* h) {
  window_t* win = _curwin();
  if (!win) return;
  int px = 0, py = 0, ww = 0, wh = 0;
  SDL_GetWindowPosition(win->sdl_win.get(), &px, &py);
  SDL_GetWindowSize(win->sdl_win.get(), &ww, &wh);
  if (x) *x = px;
  if (y) *y = py;
  if (w) *w = ww;
  if (h) *h = wh;
}

void winfocus(bool flag) {
  window_t* win = _curwin();
  if (win && flag) SDL_RaiseWindow(win->sdl_win.get());
}

bool winfocus() {
  window_t* win = _curwin();
  return win && (SDL_GetWindowFlags(win->sdl_win.get()) & SDL_WINDOW_INPUT_FOCUS);
}

SDL_Window* _get_sdl_win() {
  window_t* win = _curwin();
  return win ? win->sdl_win.get() : nullptr;
}

bool _remake_window(uint32_t flags, bool remove) {
  window_t* win = _curwin();
  if (!win) return true;
  const uint32_t kept = SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS | SDL_WINDOW_RESIZABLE;
  uint32_t nf = SDL_GetWindowFlags(win->sdl_win.get()) & kept;
  // A window that keeps its shader stays an OpenGL window, so that its
  // context can be made current with the new one.
  if (win->shader) nf |= SDL_WINDOW_OPENGL;
  nf = remove ? (nf & ~flags) : (nf | flags);
  std::string title = SDL_GetWindowTitle(win->sdl_win.get());
  int x = 0, y = 0, w = 0, h = 0;
  SDL_GetWindowPosition(win->sdl_win.get(), &x, &y);
  SDL_GetWindowSize(win->sdl_win.get(), &w, &h);
  keep_gl_loaded();
  if (nf & SDL_WINDOW_OPENGL) _gl_attributes();
  sdl_window_t made(SDL_CreateWindow(title.c_str(), x, y, w, h, nf));
  if (!made) return false;
  destroy_sdl(win);
  win->sdl_win = std::move(made);
  if (nf & SDL_WINDOW_OPENGL) {
    _shader_feed_sizes(win);
    return true;
  }
  win->sdl_ren.reset(SDL_CreateRenderer(win->sdl_win.get(), -1, SDL_RENDERER_ACCELERATED));
  if (!win->sdl_ren) {
    debug::r_log("Could not create renderer for '" + win->name + "' window: " + SDL_GetError());
    return true;
  }
  win->scr_tex = make_texture(win->sdl_ren.get(), int(win->screen->w), int(win->screen->h));
  if (win->scr_tex && win->overlay) win->ovl_tex = make_overlay_texture(win->sdl_ren.get(), win->overlay);
  if (!win->scr_tex || (win->overlay && !win->ovl_tex)) {
    std::string err = SDL_GetError();
    win->scr_tex.reset();
    debug::r_log("Could not create texture for '" + win->name + "' window: " + err);
    return true;
  }
  SDL_SetRenderDrawColor(win->sdl_ren.get(), 0, 0, 0, 255);
  SDL_RenderClear(win->sdl_ren.get());
  _apply_scrmode();
  return true;
}

}  // namespace pimlo::gfx
