// Screen shaders: the shader record of a window, its OpenGL context and GL
// objects, building and rebuilding the game's fragment stage with the fall
// back to SDL rendering, the uniforms and samplers the stage sees, presenting
// a shader window and the off-screen shot, and newwin on the shader path.
// No module state: every object lives in the record its window owns. Called
// by the script API, by windows (freeing, sizes) and by presenting.
#include "pimlo/gfx/shader.h"

#include <GL/glew.h>
#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "pimlo/base/bytes.h"
#include "pimlo/base/debug.h"
#include "pimlo/base/guard.h"
#include "pimlo/base/math.h"
#include "pimlo/base/time.h"
#include "pimlo/file/file.h"
#include "pimlo/file/project.h"
#include "pimlo/gfx/gfx.h"
#include "pimlo/gfx/present.h"
#include "pimlo/gfx/state.h"

namespace pimlo::gfx {

const char* const __vertex_source = R"(
    #version 150 core
    in vec2 position;
    // in vec2 texcoord;
    out vec2 texCoord;
    void main() {
        gl_Position = vec4(position, 0.0, 1.0);
        texCoord = position * vec2(0.5, -0.5) + vec2(0.5, 0.5);
    }
)";

namespace {

// Shots larger than this are refused, as on the SDL path: a product that
// large would only fail once the memory is touched.
constexpr uint64_t __shot_max_pixels = uint64_t(1) << 28;

bool make_current(shader_t* s) {
  return s && s->ctx && s->win && s->win->sdl_win && SDL_GL_MakeCurrent(s->win->sdl_win.get(), s->ctx) == 0;
}

// The info log of a shader or program (512 bytes at most), without the
// line break that ends it.
template <void (*get)(GLuint, GLsizei, GLsizei*, GLchar*)>
std::string info_log(GLuint object) {
  char buf[512] = {};
  GLsizei n = 0;
  get(object, GLsizei(sizeof buf), &n, buf);
  std::string text(buf, size_t(std::clamp<GLsizei>(n, 0, GLsizei(sizeof buf) - 1)));
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text;
}

void shader_log(GLuint o, GLsizei size, GLsizei* n, GLchar* buf) { glGetShaderInfoLog(o, size, n, buf); }
void program_log(GLuint o, GLsizei size, GLsizei* n, GLchar* buf) { glGetProgramInfoLog(o, size, n, buf); }

// Compiles one stage; false after its two warnings.
bool compile(GLuint stage, const std::string& source, const char* which) {
  const char* text = source.c_str();
  glShaderSource(stage, 1, &text, nullptr);
  glCompileShader(stage);
  GLint ok = GL_FALSE;
  glGetShaderiv(stage, GL_COMPILE_STATUS, &ok);
  if (ok == GL_TRUE) return true;
  debug::w_log(std::string("Error while compiling ") + which + " shader: " + info_log<shader_log>(stage));
  debug::w_log(_gl_errors());
  return false;
}

// Links the program; false after its two warnings.
bool link(GLuint prog) {
  glLinkProgram(prog);
  GLint ok = GL_FALSE;
  glGetProgramiv(prog, GL_LINK_STATUS, &ok);
  if (ok == GL_TRUE) return true;
  debug::w_log("Error while linking openGL program: " + info_log<program_log>(prog));
  debug::w_log(_gl_errors());
  return false;
}

// Uploads a surface's current pixels into the texture of a sampler unit.
void upload(shader_t* s, int unit, const surface_t* srf) {
  auto it = s->samplers.find(unit);
  if (it == s->samplers.end() || !srf) return;
  glActiveTexture(GLenum(GL_TEXTURE0 + unit));
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glBindTexture(GL_TEXTURE_2D, it->second);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8UI, GLsizei(srf->w), GLsizei(srf->h), 0, GL_RED_INTEGER, GL_UNSIGNED_BYTE,
               *srf->px);
}

// The picture's rectangle in an area of aw x ah pixels, placed as the window
// places its screen. GL counts rows from the bottom, so an odd vertical
// margin leaves its extra row above the picture.
void viewport(const window_t* win, const surface_t* screen, int64_t aw, int64_t ah) {
  const int64_t sw = screen ? screen->w : 0, sh = screen ? screen->h : 0;
  placement_t p = _screen_rect(win, sw, sh, aw, ah);
  const int64_t below = p.h > 0 ? ah - p.y - p.h : p.y;  // the placement's y is the top
  glViewport(math::clamp32(p.x), math::clamp32(below), math::clamp32(std::max<int64_t>(p.w, 0)),
             math::clamp32(std::max<int64_t>(p.h, 0)));
}

// The engine clock and the overlay key, fed before every present and shot.
void feed_frame(shader_t* s) {
  int t = _get_unif(s, "time", false);
  if (t >= 0) glUniform1f(t, float(time::t()));
  int k = _get_unif(s, "overlayCKey", false);
  if (k >= 0) glUniform1i(k, s->win->ovl_key);
}

// The location a feed uses: looked up (and cached) during a build, else only
// what the cache holds.
int feed_location(shader_t* s, const char* name, bool lookup) {
  if (lookup) return _get_unif(s, name, false);
  auto it = s->unifs.find(name);
  return it == s->unifs.end() ? -1 : it->second;
}

// The window's shader made current for a feed; null when there is none.
shader_t* feed_target(window_t* win) {
  if (!win || !win->shader) return nullptr;
  shader_t* s = win->shader.get();
  return make_current(s) ? s : nullptr;
}

// Ends every build and successful rebuild: both samplers (screenData first,
// so it gets unit 0) and the four feeds, looked up.
void build_steps(window_t* win) {
  shader_t* s = win->shader.get();
  _find_sampler(s, "screenData");
  _find_sampler(s, "overlayData");
  _shader_feed_palette(win, true);
  _shader_feed_screensize(win, true);
  _shader_feed_overlaysize(win, true);
  _shader_feed_realsize(win, true);
}

// Back to SDL rendering after a failed build or rebuild: the shader goes and
// the SDL window is made again without OpenGL, with its renderer, textures
// and screen mode.
void back_to_sdl(window_t* win) {
  _delshdr_t(win);
  if (!_remake_window(SDL_WINDOW_OPENGL, true))
    debug::r_log("Could not create '" + win->name + "' window: " + SDL_GetError());
}

template <class F>
void set_uniform(const std::string& name, F call) {
  window_t* win = _curwin();
  if (!win || !win->shader) return;
  shader_t* s = win->shader.get();
  if (!make_current(s)) return;
  int loc = _get_unif(s, name, false);
  if (loc >= 0) call(loc);
}

}  // namespace

void shader_free_t::operator()(shader_t* s) const {
  if (!s) return;
  if (s->ctx) {
    // Deleting the context frees its objects too; they are deleted one by
    // one while the window that made them still exists, and never through
    // entry points that were not loaded.
    if (s->loaded && make_current(s)) {
      glUseProgram(0);
      glDeleteProgram(s->prog);
      glDeleteShader(s->vert);
      glDeleteShader(s->frag);
      for (auto& kv : s->samplers) glDeleteTextures(1, &kv.second);
      glDeleteBuffers(1, &s->vbo);
      glDeleteVertexArrays(1, &s->vao);
    }
    SDL_GL_DeleteContext(s->ctx);
  }
  delete s;
}

void _shader_feed_sizes(window_t* win) {
  _shader_feed_screensize(win, false);
  _shader_feed_overlaysize(win, false);
  _shader_feed_realsize(win, false);
}

std::string _get_shader_code(const std::string& text) {
  static const std::string ext = ".shader";
  if (text.size() < 8 || !bytes::ends_with(text, ext)) return text;
  std::string source = file::read_resource(text, "", file::resmode_e::text).bytes;
  if (source.empty()) debug::r_log("Could not load shader '" + text + "'.");
  return source;
}

void _newshdr_t(window_t* win, const std::string& source, bool* failed) {
  *failed = false;
  // Held by the record from here on: any way out frees the context.
  shader_ptr_t s(new shader_t);
  s->win = win;
  _gl_attributes();
  s->ctx = SDL_GL_CreateContext(win->sdl_win.get());
  if (!s->ctx) {
    *failed = true;
    debug::w_log("Could not create OpenGL context for window " + win->name + ": " + SDL_GetError());
    return;
  }
  make_current(s.get());
  int major = 0, minor = 0, profile = 0, accelerated = 0;
  SDL_GL_GetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, &major);
  SDL_GL_GetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, &minor);
  SDL_GL_GetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, &profile);
  SDL_GL_GetAttribute(SDL_GL_ACCELERATED_VISUAL, &accelerated);
  debug::log("Created OpenGL window with version " + std::to_string(major) + "." + std::to_string(minor) + ".");
  if (major < 3 || (major == 3 && minor < 2)) debug::w_log("Did not get version 3.2 as was requested");
  if (profile == SDL_GL_CONTEXT_PROFILE_CORE)
    debug::log("Got Core profile as requested.");
  else
    debug::w_log("Could not get Core profile.");
  if (accelerated == 1)
    debug::log("Hardware rendering is on.");
  else
    debug::log("Could not use hardware rendering. Using software rendering instead.");

  // glewInit loads the GL entry points first and then those of the window
  // system's GLX layer, which this engine never calls: a context made
  // through EGL (headless, Wayland) fails only that second part.
  glewExperimental = GL_TRUE;
  GLenum e = glewInit();
  bool usable = e == GLEW_OK || e == GLEW_ERROR_NO_GLX_DISPLAY || e == GLEW_ERROR_GLX_VERSION_11_ONLY;
  if (!usable || !glCreateShader || !glGenVertexArrays || !glBindFragDataLocation || !glGenFramebuffers) {
    debug::w_log(std::string("glewInit failed: ") + reinterpret_cast<const char*>(glewGetErrorString(e)));
    *failed = true;
    return;
  }
  s->loaded = true;
  while (glGetError() != GL_NO_ERROR) {
  }

  static const float corners[8] = {-1, -1, 1, -1, 1, 1, -1, 1};
  glGenBuffers(1, &s->vbo);
  glBindBuffer(GL_ARRAY_BUFFER, s->vbo);
  glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
  s->vert = glCreateShader(GL_VERTEX_SHADER);
  if (!compile(s->vert, __vertex_source, "vertex")) *failed = true;
  s->frag = glCreateShader(GL_FRAGMENT_SHADER);
  if (!compile(s->frag, source, "fragment")) *failed = true;
  s->prog = glCreateProgram();
  glAttachShader(s->prog, s->vert);
  glAttachShader(s->prog, s->frag);
  glBindFragDataLocation(s->prog, 0, "outColor");
  if (!link(s->prog)) *failed = true;

  glUseProgram(s->prog);
  glGenVertexArrays(1, &s->vao);
  glBindVertexArray(s->vao);
  GLint position = glGetAttribLocation(s->prog, "position");
  if (position >= 0) {
    glVertexAttribPointer(GLuint(position), 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(GLuint(position));
  }
  win->shader = std::move(s);
  // A failed build is deleted by the caller at once: looking its names up
  // would only warn that a program that does not exist lacks them.
  if (!*failed) build_steps(win);
}

void _delshdr_t(window_t* win) {
  if (win) win->shader.reset();
}

bool newwin(const std::string& name, int32_t w, int32_t h, double scale, const std::string& wmode,
            const std::string& smode, const std::string& shader, int32_t addr, bool persistent) {
  // The source is read before anything is made: a missing shader file is an
  // error report that may end the script call, and must leave nothing behind.
  std::string source = _get_shader_code(shader);
  auto win = std::make_unique<window_t>();
  win->sdl_win = _prenewwin(name, w, h, wmode, win->wmode, SDL_WINDOW_OPENGL, scale);
  if (!win->sdl_win) {
    if (name.empty() || w <= 0 || h <= 0) return false;  // refused, and reported
    debug::w_log("Error while creating window with OpenGL shader, resorting to SDL rendering instead.");
    return newwin(name, w, h, scale, wmode, smode, addr, persistent);
  }
  if (!_fill_record(win.get(), name, w, h, scale, addr, persistent)) return false;
  bool failed = false;
  _newshdr_t(win.get(), source, &failed);
  if (failed) {
    debug::w_log("Error while creating window with OpenGL shader, resorting to SDL rendering instead.");
    _delwin_t(std::move(win));
    return newwin(name, w, h, scale, wmode, smode, addr, persistent);  // at the address the screen used
  }
  return _postnewwin(std::move(win), name, smode);
}

bool shader(const std::string& code) {
  window_t* win = _curwin();
  if (!win) {
    debug::r_log("No active window.");
    return false;
  }
  // Read before the window changes: a missing file is an error report that
  // may end the script call here, with the window as it was.
  std::string source = _get_shader_code(code);
  if (!win->shader) {
    // The OpenGL window is made before the old one goes, so a platform
    // without OpenGL windows keeps the window on the SDL path.
    if (!_remake_window(SDL_WINDOW_OPENGL, false)) {
      debug::w_log("Could not create '" + win->name + "' window: " + SDL_GetError());
      debug::w_log("Error while creating window with OpenGL shader, going back to SDL rendering instead.");
      return false;
    }
    bool failed = false;
    _newshdr_t(win, source, &failed);
    if (failed) {
      debug::w_log("Error while creating window with OpenGL shader, going back to SDL rendering instead.");
      back_to_sdl(win);
      return false;
    }
    // Freshly built and linked with outColor bound: nothing to rebuild.
    return true;
  }
  shader_t* s = win->shader.get();
  if (!make_current(s)) return false;
  // The fragment stage stays attached to the program since the build:
  // attaching it again would only leave a spurious GL error pending.
  if (!compile(s->frag, source, "fragment")) {
    debug::w_log("Going back to SDL rendering.");
    back_to_sdl(win);
    return false;
  }
  glBindFragDataLocation(s->prog, 0, "outColor");
  if (!link(s->prog)) {
    debug::w_log("Going back to SDL rendering.");
    back_to_sdl(win);
    return false;
  }
  glUseProgram(s->prog);
  for (auto& kv : s->samplers) glDeleteTextures(1, &kv.second);
  s->samplers.clear();
  s->unifs.clear();
  build_steps(win);
  return true;
}

void shader() {
  window_t* win = _curwin();
  if (!win) return;
  back_to_sdl(win);
}

// ---------------------------------------------------------------- lookups

int _find_unif(shader_t* s, const std::string& name) {
  GLint loc = glGetUniformLocation(s->prog, name.c_str());
  if (loc < 0) debug::w_log("Couldn't find '" + name + "' uniform in shader.");
  s->unifs[name] = loc;
  return loc;
}

int _find_sampler(shader_t* s, const std::string& name) {
  GLint loc = glGetUniformLocation(s->prog, name.c_str());
  if (loc < 0) debug::w_log("Couldn't find '" + name + "' sampler in shader.");
  int unit = int(s->samplers.size());
  GLuint tex = 0;
  glGenTextures(1, &tex);
  // Bound on its own unit, where it stays: presenting rebinds only units 0
  // and 1.
  glActiveTexture(GLenum(GL_TEXTURE0 + unit));
  glBindTexture(GL_TEXTURE_2D, tex);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
  static const float border[4] = {0, 1, 0, 1};
  glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glUniform1i(loc, unit);  // ignored for location -1
  s->samplers[unit] = tex;
  s->unifs[name] = unit;
  return unit;
}

int _get_unif(shader_t* s, const std::string& name, bool sampler) {
  auto it = s->unifs.find(name);
  if (it != s->unifs.end()) return it->second;
  return sampler ? _find_sampler(s, name) : _find_unif(s, name);
}

int _unif(const std::string& name, bool sampler) {
  window_t* win = _curwin();
  if (!win || !win->shader || !make_current(win->shader.get())) return -1;
  return _get_unif(win->shader.get(), name, sampler);
}

// ---------------------------------------------------------------- feeds

void _shader_feed_palette(window_t* win, bool lookup) {
  shader_t* s = feed_target(win);
  if (!s) return;
  int loc = feed_location(s, "palette", lookup);
  if (loc < 0) return;
  float rgb[256 * 3];
  for (int i = 0; i < 256; ++i) {
    uint32_t c = __plt[win->disp_pal[i]];
    rgb[i * 3] = float((c >> 16) & 0xFF) / 255.0f;
    rgb[i * 3 + 1] = float((c >> 8) & 0xFF) / 255.0f;
    rgb[i * 3 + 2] = float(c & 0xFF) / 255.0f;
  }
  glUniform3fv(loc, 256, rgb);
}

void _shader_feed_screensize(window_t* win, bool lookup) {
  shader_t* s = feed_target(win);
  if (!s) return;
  int loc = feed_location(s, "screenSize", lookup);
  if (loc >= 0 && win->screen) glUniform2f(loc, float(win->screen->w), float(win->screen->h));
}

void _shader_feed_overlaysize(window_t* win, bool lookup) {
  shader_t* s = feed_target(win);
  if (!s) return;
  // Looked up at every build, overlay or not, so that a later overlay can
  // use the cached location.
  int loc = feed_location(s, "overlaySize", lookup);
  if (loc >= 0 && win->overlay) glUniform2f(loc, float(win->overlay->w), float(win->overlay->h));
}

void _shader_feed_realsize(window_t* win, bool lookup) {
  shader_t* s = feed_target(win);
  if (!s) return;
  int loc = feed_location(s, "realSize", lookup);
  if (loc < 0) return;
  int dw = 0, dh = 0;
  SDL_GL_GetDrawableSize(win->sdl_win.get(), &dw, &dh);
  glUniform2f(loc, float(dw), float(dh));
}

// ---------------------------------------------------------------- presenting

void _shader_flip(window_t* win) {
  shader_t* s = win->shader.get();
  if (!make_current(s)) return;
  _shader_feed_palette(win, false);
  feed_frame(s);
  int dw = 0, dh = 0;
  SDL_GL_GetDrawableSize(win->sdl_win.get(), &dw, &dh);
  viewport(win, win->screen.get(), dw, dh);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);  // the whole drawable: the margins are black
  upload(s, 0, win->screen.get());
  if (win->overlay) upload(s, 1, win->overlay);
  glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
  SDL_GL_SwapWindow(win->sdl_win.get());
}

void _shader_shot(const std::string& path, int32_t w, int32_t h) {
  window_t* win = _curwin();
  if (!win || !win->shader || w < 1 || h < 1) return;
  shader_t* s = win->shader.get();
  if (!make_current(s)) return;
  GLint max_tex = 0, max_view[2] = {0, 0};
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_tex);
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, max_view);
  if (w > max_tex || h > max_tex || w > max_view[0] || h > max_view[1] ||
      uint64_t(w) * uint64_t(h) > __shot_max_pixels) {
    debug::w_log("srfshot() failed: could not allocate destination memory.");
    return;
  }
  // The palette too: the display map may have changed since the last present.
  _shader_feed_palette(win, false);
  feed_frame(s);

  // The framebuffer and its texture go on every way out.
  GLuint fbo = 0, tex = 0;
  on_exit_t release([&fbo, &tex] {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &tex);
  });
  // Made on unit 0, which the upload below binds back to screenData, so no
  // sampler unit is left pointing at it.
  glActiveTexture(GL_TEXTURE0);
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, w, h, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
  GLenum buffers[1] = {GL_COLOR_ATTACHMENT0};
  glDrawBuffers(1, buffers);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    debug::w_log("Could not complete shader surfshot: framebuffer complete.");
    return;
  }
  const surface_t* target = __state->target;
  viewport(win, target, w, h);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  upload(s, 0, target);
  if (win->overlay) upload(s, 1, win->overlay);
  glDrawArrays(GL_TRIANGLE_FAN, 0, 4);

  const size_t row = size_t(w) * 4;
  std::vector<unsigned char> read(row * size_t(h)), image(row * size_t(h));
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_INT_8_8_8_8_REV, read.data());
  // GL counts rows from the bottom.
  for (size_t y = 0; y < size_t(h); ++y) std::memcpy(&image[y * row], &read[(size_t(h) - 1 - y) * row], row);
  for (size_t i = 3; i < image.size(); i += 4) image[i] = 255;
  _save_shot(path, image, uint32_t(w), uint32_t(h), true);
}

void shdrsrf(const std::string& sampler, const std::string& surface) {
  int unit = _unif(sampler, true);
  if (unit < 0) return;
  const surface_t* srf = _getsrf(surface);
  if (!srf) return;
  upload(_curwin()->shader.get(), unit, srf);
}

// ---------------------------------------------------------------- setters

void shdrf(const std::string& name, float x) {
  set_uniform(name, [&](int loc) { glUniform1f(loc, x); });
}
void shdrf2(const std::string& name, float x, float y) {
  set_uniform(name, [&](int loc) { glUniform2f(loc, x, y); });
}
void shdrf3(const std::string& name, float x, float y, float z) {
  set_uniform(name, [&](int loc) { glUniform3f(loc, x, y, z); });
}
void shdrf4(const std::string& name, float x, float y, float z, float w) {
  set_uniform(name, [&](int loc) { glUniform4f(loc, x, y, z, w); });
}
void shdri(const std::string& name, int32_t x) {
  set_uniform(name, [&](int loc) { glUniform1i(loc, x); });
}
void shdri2(const std::string& name, int32_t x, int32_t y) {
  set_uniform(name, [&](int loc) { glUniform2i(loc, x, y); });
}
void shdri3(const std::string& name, int32_t x, int32_t y, int32_t z) {
  set_uniform(name, [&](int loc) { glUniform3i(loc, x, y, z); });
}
void shdri4(const std::string& name, int32_t x, int32_t y, int32_t z, int32_t w) {
  set_uniform(name, [&](int loc) { glUniform4i(loc, x, y, z, w); });
}

// The array forms take `count` vectors; an empty array sets nothing.
void shdrf(const std::string& name, const float* v, int32_t count) {
  if (count > 0) set_uniform(name, [&](int loc) { glUniform1fv(loc, count, v); });
}
void shdrf2(const std::string& name, const float* v, int32_t count) {
  if (count > 0) set_uniform(name, [&](int loc) { glUniform2fv(loc, count, v); });
}
void shdrf3(const std::string& name, const float* v, int32_t count) {
  if (count > 0) set_uniform(name, [&](int loc) { glUniform3fv(loc, count, v); });
}
void shdrf4(const std::string& name, const float* v, int32_t count) {
  if (count > 0) set_uniform(name, [&](int loc) { glUniform4fv(loc, count, v); });
}
void shdri(const std::string& name, const int32_t* v, int32_t count) {
  if (count > 0) set_uniform(name, [&](int loc) { glUniform1iv(loc, count, v); });
}
void shdri2(const std::string& name, const int32_t* v, int32_t count) {
  if (count > 0) set_uniform(name, [&](int loc) { glUniform2iv(loc, count, v); });
}
void shdri3(const std::string& name, const int32_t* v, int32_t count) {
  if (count > 0) set_uniform(name, [&](int loc) { glUniform3iv(loc, count, v); });
}
void shdri4(const std::string& name, const int32_t* v, int32_t count) {
  if (count > 0) set_uniform(name, [&](int loc) { glUniform4iv(loc, count, v); });
}

// ---------------------------------------------------------------- GL errors

const char* _gl_error_name(uint32_t code) {
  switch (code) {
    case GL_INVALID_ENUM:
      return "invalid enum";
    case GL_INVALID_VALUE:
      return "invalid value";
    case GL_INVALID_OPERATION:
      return "invalid operation";
    case GL_STACK_OVERFLOW:
      return "stack overflow";
    case GL_STACK_UNDERFLOW:
      return "stack underflow";
    case GL_OUT_OF_MEMORY:
      return "out of memory";
    case GL_INVALID_FRAMEBUFFER_OPERATION:
      return "invalid framebuffer operation";
    default:
      return "";
  }
}

std::string _gl_errors() {
  std::string text;
  bool any = false;
  // A lost context can answer with an error at every call: a bounded walk.
  for (int i = 0; i < 64; ++i) {
    GLenum e = glGetError();
    if (e == GL_NO_ERROR) break;
    if (any) text += ", ";
    text += _gl_error_name(e);
    any = true;
  }
  return any ? text : "no error recorded";
}

}  // namespace pimlo::gfx
