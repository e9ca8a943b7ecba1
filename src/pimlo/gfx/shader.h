// Screen shaders: a window presented through an OpenGL 3.2 core context of
// its own, its screen's raw palette indices uploaded as an unsigned-integer
// texture and turned into colours by a fragment stage the game supplies.
// Defined in shader.cpp; called by the script API, by windows (a window
// frees its shader, and feeds it its sizes) and by presenting.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>

#include "pimlo/gfx/window.h"

namespace pimlo::gfx {

// The GL objects of one shader window, all living in its own context.
struct shader_t {
  window_t* win = nullptr;   // the window that owns it
  void* ctx = nullptr;         // its SDL OpenGL context
  bool loaded = false;        // the GL entry points are loaded
  uint32_t prog = 0;          // relinked in place by shader(code)
  uint32_t vert = 0;          // the fixed vertex stage
  uint32_t frag = 0;          // the game's fragment stage, recompiled in place
  uint32_t vbo = 0;           // the quad's four corners
  uint32_t vao = 0;
  std::unordered_map<int, uint32_t> samplers;     // texture unit -> texture
  std::unordered_map<std::string, int> unifs;     // uniform location, or a sampler's unit; -1 = missing
};

// The screen-shader interface the game's fragment stage sees: the input
// `texCoord` ((0, 0) top-left), the output `outColor`, the samplers
// `screenData` (unit 0), `overlayData` (unit 1) and those named by shdrsrf
// (units 2, 3, ...), each an R8UI texture of palette indices, and the
// uniforms `palette` (vec3[256], through the window's display map),
// `screenSize`, `overlaySize`, `realSize`, `time` and `overlayCKey`.

// newwin on the screen-shader path: the window of window.h's newwin
// presented through a screen shader (fragment source or ".shader" file); it
// falls back to the SDL path when the OpenGL window or the shader cannot be
// made.
bool newwin(const std::string& name, int32_t w, int32_t h, double scale, const std::string& wmode,
            const std::string& smode, const std::string& shader, int32_t addr, bool persistent);

// The fragment source of a shader argument: a text of at least 8 characters
// ending in ".shader" names a file (game package first, then the disk; the
// error report "Could not load shader '<name>'." and an empty source when
// neither has it); any other text is the source itself.
std::string _get_shader_code(const std::string& text);

// Builds the window's shader from a fragment source already read. The record
// is kept in the window even when `failed` is set, so that the caller deletes
// it and falls back to SDL rendering.
void _newshdr_t(window_t* win, const std::string& source, bool* failed);
// Frees the window's shader and every GL object of it; nothing without one.
void _delshdr_t(window_t* win);
bool shader(const std::string& code);
void shader();

void _shader_flip(window_t* win);
void _shader_shot(const std::string& path, int32_t w, int32_t h);
void shdrsrf(const std::string& sampler, const std::string& surface);

// Uniform setters of the current window's shader; silent without either.
void shdrf(const std::string& name, float x);
void shdrf2(const std::string& name, float x, float y);
void shdrf3(const std::string& name, float x, float y, float z);
void shdrf4(const std::string& name, float x, float y, float z, float w);
void shdri(const std::string& name, int32_t x);
void shdri2(const std::string& name, int32_t x, int32_t y);
void shdri3(const std::string& name, int32_t x, int32_t y, int32_t z);
void shdri4(const std::string& name, int32_t x, int32_t y, int32_t z, int32_t w);
// Array forms: `count` vectors of 1 to 4 components from `values`.
void shdrf(const std::string& name, const float* values, int32_t count);
void shdrf2(const std::string& name, const float* values, int32_t count);
void shdrf3(const std::string& name, const float* values, int32_t count);
void shdrf4(const std::string& name, const float* values, int32_t count);
void shdri(const std::string& name, const int32_t* values, int32_t count);
void shdri2(const std::string& name, const int32_t* values, int32_t count);
void shdri3(const std::string& name, const int32_t* values, int32_t count);
void shdri4(const std::string& name, const int32_t* values, int32_t count);

// Locations: looked up once per build and cached (a missing name warned
// about once and cached as -1); a sampler gets the next texture unit.
int _find_unif(shader_t* s, const std::string& name);
int _find_sampler(shader_t* s, const std::string& name);
int _get_unif(shader_t* s, const std::string& name, bool sampler);
int _unif(const std::string& name, bool sampler);

// Uniform feeds; `lookup` asks the program (build steps), otherwise only a
// cached location is used. Nothing for a window without shader.
void _shader_feed_palette(window_t* win, bool lookup);
void _shader_feed_screensize(window_t* win, bool lookup);
void _shader_feed_overlaysize(window_t* win, bool lookup);
void _shader_feed_realsize(window_t* win, bool lookup);
// The three sizes, after the window, its screen or its overlay changed
// (cached locations only); nothing for a window without shader.
void _shader_feed_sizes(window_t* win);

// Text of every pending GL error, "no error recorded" when there is none.
std::string _gl_errors();
// The name of one GL error code; "" for a code it does not know.
const char* _gl_error_name(uint32_t code);

}  // namespace pimlo::gfx
