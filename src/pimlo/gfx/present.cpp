// Presenting and screenshots: every window's screen shown through its
// display map and the palette, on the SDL path into its streaming texture or
// through its screen shader, and shots of the current target as a window
// shows it, saved as PNG through the save writer. No module state. Called by
// the frame step, the splash, the exporter and scripts.
#include "pimlo/gfx/present.h"

#include <SDL.h>
#include <lodepng.h>

#include <cstring>
#include <string>
#include <vector>

#include "pimlo/base/debug.h"
#include "pimlo/base/math.h"
#include "pimlo/file/file.h"
#include "pimlo/gfx/gfx.h"
#include "pimlo/gfx/shader.h"
#include "pimlo/gfx/state.h"

namespace pimlo::gfx {

// ---------------------------------------------------------------- presenting

void _present_table(const uint8_t* disp_pal, int clear_key, uint32_t* table) {
  for (int i = 0; i < 256; ++i) {
    uint32_t c = __plt[disp_pal[i]];
    table[i] = disp_pal[i] == clear_key ? (c & 0x00FFFFFFu) : c;
  }
}

void _present_pixels(const uint8_t* src, uint32_t w, uint32_t h, const uint32_t* table, uint8_t* dst, int pitch) {
  if (uint64_t(pitch) == uint64_t(w) * 4) {
    // Rows without gaps (the usual texture layout): one run over all pixels.
    uint32_t* out = reinterpret_cast<uint32_t*>(dst);
    size_t n = size_t(w) * h;
    for (size_t i = 0; i < n; ++i) out[i] = table[src[i]];
    return;
  }
  for (uint32_t y = 0; y < h; ++y) {
    uint32_t* row = reinterpret_cast<uint32_t*>(dst + size_t(y) * size_t(pitch));
    const uint8_t* s = src + size_t(y) * w;
    for (uint32_t x = 0; x < w; ++x) row[x] = table[s[x]];
  }
}

namespace {
// Fills a streaming texture from a surface through the table; false when the
// texture cannot be locked.
bool upload(SDL_Texture* tex, const surface_t* s, const uint32_t* table) {
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(tex, nullptr, &pixels, &pitch) != 0) return false;
  _present_pixels(*s->px, s->w, s->h, table, static_cast<uint8_t*>(pixels), pitch);
  SDL_UnlockTexture(tex);
  return true;
}
}  // namespace

void _flip(window_t* win) {
  if (win->shader) {
    _shader_flip(win);
    return;
  }
  // A window whose renderer or texture could not be made again shows nothing.
  if (!win->sdl_ren || !win->scr_tex) return;
  _compose(win);
  SDL_RenderPresent(win->sdl_ren.get());
}

void _compose(window_t* win) {
  if (win->shader || !win->sdl_ren || !win->scr_tex) return;
  // Composing the display map and the palette once per frame makes the
  // per-pixel work a single table lookup.
  uint32_t table[256];
  _present_table(win->disp_pal, -1, table);
  if (!upload(win->scr_tex.get(), win->screen.get(), table))
    debug::r_log(std::string("Could not lock SDL texture for writing: ") + SDL_GetError());
  if (win->overlay && win->ovl_tex) {
    _present_table(win->disp_pal, win->ovl_key, table);
    upload(win->ovl_tex.get(), win->overlay, table);  // a failed overlay lock is skipped
  }
  SDL_SetRenderTarget(win->sdl_ren.get(), nullptr);
  SDL_RenderClear(win->sdl_ren.get());
  // The overlay goes into the screen's rectangle whatever its own size.
  int ow = 0, oh = 0;
  SDL_GetRendererOutputSize(win->sdl_ren.get(), &ow, &oh);
  placement_t p = _screen_rect(win, ow, oh);
  if (p.w < 1 || p.h < 1) return;
  SDL_Rect to{math::clamp32(p.x), math::clamp32(p.y), math::clamp32(p.w), math::clamp32(p.h)};
  SDL_RenderCopy(win->sdl_ren.get(), win->scr_tex.get(), nullptr, &to);
  if (win->overlay && win->ovl_tex) SDL_RenderCopy(win->sdl_ren.get(), win->ovl_tex.get(), nullptr, &to);
}

void flip_all() {
  // A copy of the records: presenting cannot add or remove windows, but the
  // lock error report could stop the program mid-walk.
  std::vector<window_t*> wins;
  for (auto& kv : __windows) wins.push_back(kv.second.get());
  for (window_t* w : wins) _flip(w);
}

void flip() {
  if (window_t* win = _curwin()) _flip(win);
}

void flip(const std::string& name) {
  window_t* win = _getwin(name);
  if (!win) {
    debug::r_log("Window '" + name + "' doesn't exist.");
    return;
  }
  _flip(win);
}

// ---------------------------------------------------------------- screenshots

namespace {
// Screenshots larger than this are refused: far beyond any display, and a
// product that large would otherwise only fail when the memory is touched.
constexpr uint64_t __shot_max_pixels = uint64_t(1) << 28;
constexpr int64_t __shot_max_side = 1 << 16;

// floor((a - o) * s / b) for b > 0, in 128 bits: a huge fixed scale puts the
// margin o near the int64 limits.
int64_t floormap(int64_t a, int64_t o, int64_t s, int64_t b) {
  __int128 n = (__int128(a) - o) * s;
  __int128 q = n >= 0 ? n / b : -((-n + b - 1) / b);
  return q > INT64_MAX ? INT64_MAX : q < INT64_MIN ? INT64_MIN : int64_t(q);
}
}  // namespace

void srfshot(const std::string& path, int32_t W, int32_t H, bool with_shader) {
  if (W < 1 || H < 1) {
    debug::w_log("srfshot() failed: dimensions should be above 0.");
    return;
  }
  window_t* win = __state->win;
  if (!win) return;
  if (with_shader && win->shader) {
    _shader_shot(path, W, H);
    return;
  }
  const surface_t* t = __state->target;
  int64_t sw = t ? t->w : 0, sh = t ? t->h : 0;
  placement_t at = _placement(win->smode, win->scale_x, win->scale_y, sw, sh, W, H);
  int64_t iw = at.w, ih = at.h, ox = at.x, oy = at.y;
  if (iw < 1 || ih < 1) {
    debug::w_log("srfshot() failed: dimensions not big enough for render.");
    return;
  }
  if (W > __shot_max_side || H > __shot_max_side || uint64_t(W) * uint64_t(H) > __shot_max_pixels) {
    debug::w_log("srfshot() failed: could not allocate destination memory.");
    return;
  }
  std::vector<unsigned char> image(size_t(W) * size_t(H), 0);
  if (t == win->screen.get()) {
    // Source column and row of every output column and row, floored so that
    // a left or top margin never repeats the first column.
    std::vector<int64_t> cols(W), rows(H);
    for (int64_t x = 0; x < W; ++x) cols[x] = floormap(x, ox, sw, iw);
    for (int64_t y = 0; y < H; ++y) rows[y] = floormap(y, oy, sh, ih);
    const uint8_t* px = *t->px;
    for (int64_t y = 0; y < H; ++y) {
      int64_t sy = rows[y];
      if (sy < 0 || sy >= sh) continue;
      for (int64_t x = 0; x < W; ++x) {
        int64_t sx = cols[x];
        if (sx < 0 || sx >= sw) continue;
        image[size_t(y) * W + x] = uint8_t(win->disp_pal[px[sy * sw + sx]] % __pltlen);
      }
    }
  }
  _save_shot(path, image, uint32_t(W), uint32_t(H), false);
}

void _save_shot(const std::string& path, const std::vector<uint8_t>& image, uint32_t w, uint32_t h, bool rgba) {
  // Written in exactly the form asked for: no conversion to a smaller one.
  lodepng::State st;
  LodePNGColorType type = rgba ? LCT_RGBA : LCT_PALETTE;
  st.info_raw.colortype = type;
  st.info_raw.bitdepth = 8;
  st.info_png.color.colortype = type;
  st.info_png.color.bitdepth = 8;
  st.encoder.auto_convert = 0;
  for (int i = 0; !rgba && i < __pltlen; ++i) {
    uint32_t c = __plt[i];
    lodepng_palette_add(&st.info_raw, uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), 255);
    lodepng_palette_add(&st.info_png.color, uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), 255);
  }
  std::vector<unsigned char> png;
  unsigned error = lodepng::encode(png, image, w, h, st);
  if (error) {
    debug::w_log(std::string("Couldn't save srfshot: ") + lodepng_error_text(error));
    return;
  }
  std::string out = file::get_path(path, ".png", false, true);
  if (out.empty()) return;  // the resolver has reported why
  // Through the save writer: an older shot of that name is replaced only
  // once the new one is whole.
  bool opened = false;
  int err = 0;
  if (!file::_write_file(out, std::string(png.begin(), png.end()), &opened, &err)) {
    debug::w_log("Couldn't save srfshot: cannot write '" + out + "': " + std::strerror(err));
    return;
  }
  debug::log("Saved srfshot at " + out);
}

void srfshot(const std::string& path, double scale, bool with_shader) {
  if (!(scale > 0)) return;
  int32_t sw = 0, sh = 0;
  _srfsize(__state->target, &sw, &sh);
  // Clamped to the int32 range; too large a picture is refused as such.
  srfshot(path, math::clamp32(math::trunc64(sw * scale)), math::clamp32(math::trunc64(sh * scale)), with_shader);
}

void srfshot(const std::string& path) {
  window_t* win = __state->win;
  if (!win) return;
  int32_t w = 0, h = 0;
  winlay(nullptr, nullptr, &w, &h);
  srfshot(path, w, h, win->shader != nullptr);
}

}  // namespace pimlo::gfx
