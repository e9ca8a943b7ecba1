// Presenting a 320 x 180 screen in a 1280 x 720 window through a screen
// shader (index upload, palette uniform, one quad, swap) beside the same
// window on the SDL texture path (palette lookup into a streaming texture,
// copy, present), in one run on the offscreen driver. Each present is
// followed by a wait for the GL work it queued, so a frame's whole cost is
// counted on both paths.
#include <GL/glew.h>
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "bench_util.h"
#include "pimlo/base/debug.h"
#include "pimlo/gfx/state.h"
#include "pimlo/base/time.h"
#include "pimlo/memory/memory.h"
#include "pimlo/gfx/gfx.h"
#include "pimlo/gfx/shader.h"
#include "pimlo/gfx/splash.h"
#include "pimlo/gfx/text.h"
#include "pimlo/gfx/window.h"
#include "pimlo/gfx/present.h"
#include "pimlo/input/input.h"
#include "pimlo/base/time_testing.h"

using namespace pimlo;

namespace {

const char* const lookup_source = R"(#version 150 core
in vec2 texCoord;
out vec4 outColor;
uniform usampler2D screenData;
uniform vec3 palette[256];
void main() { outColor = vec4(palette[texture(screenData, texCoord).r], 1.0); }
)";

gfx::window_t* __sdl = nullptr;     // the window on the SDL texture path
gfx::window_t* __shader = nullptr;  // the window presented through the shader

// One frame of a window, waited for: presenting leaves the current context
// on the one that drew (the renderer's, or the shader's own).
void present(gfx::window_t* win) {
  gfx::_flip(win);
  glFinish();
}

void BM_present_sdl_texture(benchmark::State& st) {
  for (auto _ : st) present(__sdl);
}
BENCHMARK(BM_present_sdl_texture);

void BM_present_shader(benchmark::State& st) {
  for (auto _ : st) present(__shader);
}
BENCHMARK(BM_present_shader);

// Both paths timed in turn, short rounds each, keeping each one's best
// round: other work on the machine only ever adds time.
double interleaved_ratio(double* best_sdl, double* best_shader) {
  using clock = std::chrono::steady_clock;
  const int reps = 5;
  *best_sdl = *best_shader = 1e30;
  for (int round = 0; round < 200; ++round) {
    auto t0 = clock::now();
    for (int i = 0; i < reps; ++i) present(__sdl);
    auto t1 = clock::now();
    for (int i = 0; i < reps; ++i) present(__shader);
    auto t2 = clock::now();
    *best_sdl = std::min(*best_sdl, std::chrono::duration<double, std::micro>(t1 - t0).count() / reps);
    *best_shader = std::min(*best_shader, std::chrono::duration<double, std::micro>(t2 - t1).count() / reps);
  }
  return *best_shader / *best_sdl;
}

uint32_t __virtual_now = 0;  // the start-up splash runs on virtual time here

}  // namespace

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  {
    bench::quiet_t q;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    gfx::init_opengl();
    bench::start_graphics();
    time::tick_fn_t tick = time::__tick;
    time::delay_fn_t delay = time::__delay;
    time::__tick = [] { return __virtual_now; };
    time::__delay = [](uint32_t ms) { __virtual_now += ms; };
    time::init_time();
    bool made = gfx::newwin("sdl", 320, 180, 4, "fixed", "intscale", -1, false) &&
                gfx::newwin("shader", 320, 180, 4, "fixed", "intscale", lookup_source, -1, false);
    time::__tick = tick;
    time::__delay = delay;
    __sdl = gfx::_getwin("sdl");
    __shader = gfx::_getwin("shader");
    if (!made || !__sdl || !__shader || !__shader->shader) return 1;
    // A busy picture: every index in use.
    for (gfx::window_t* w : {__sdl, __shader}) {
      uint8_t* px = *w->screen->px;
      for (uint32_t i = 0; i < 320 * 180; ++i) px[i] = uint8_t(i * 7 + i / 320);
    }
    present(__shader);  // the first present looks its missing names up
  }
  bench::times_t t = bench::run_all(argc, argv);
  double sdl = bench::time_of(t, "BM_present_sdl_texture"), shader = bench::time_of(t, "BM_present_shader");
  std::printf("present 320x180 in 1280x720: SDL texture path %.1f us, shader path %.1f us\n", sdl / 1000,
              shader / 1000);
  double best_sdl = 0, best_shader = 0;
  double ratio = interleaved_ratio(&best_sdl, &best_shader);
  std::printf("best rounds: SDL texture path %.1f us, shader path %.1f us\n", best_sdl, best_shader);
  std::printf("shader present over SDL texture present, 320x180 in 1280x720: %.2fx (target: at most 1.5x)\n",
              ratio);
  {
    bench::quiet_t q;
    gfx::shutdown_windows();
    gfx::shutdown_gfx();
    gfx::shutdown_text();
    memory::_clear_all();
    SDL_Quit();
  }
  return 0;
}
