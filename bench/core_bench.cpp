// One frame step of the engine with nothing loaded and no window, pacing
// turned off, four players with their buttons defined, so that the event
// pump samples every one of them. The engine is started for real from a
// package without a main script, written into a temporary folder.
#include "pimlo/base/debug.h"
#include "pimlo/base/time.h"
#include "pimlo/file/project.h"
#include "pimlo/input/input.h"
#include "pimlo/core/core.h"
#include "pimlo/base/debug_testing.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "bench_util.h"

namespace {

void BM_frame_step(benchmark::State& st) {
  for (auto _ : st) pimlo::pimlo_step();
}
BENCHMARK(BM_frame_step);

// The platform's part of a step: one poll of an empty event queue, which the
// event pump cannot avoid (SDL checks controllers and devices there).
void BM_platform_poll(benchmark::State& st) {
  SDL_Event e;
  for (auto _ : st) benchmark::DoNotOptimize(SDL_PollEvent(&e));
}
BENCHMARK(BM_platform_poll);

// The engine's own share of a step, in nanoseconds: steps and bare polls
// timed in turn, many short rounds each, keeping each one's best round, since
// other work on the machine only ever adds time and the platform's poll
// dwarfs what the engine adds to it.
double engine_share() {
  using clock = std::chrono::steady_clock;
  const int reps = 10;
  double best_step = 1e30, best_poll = 1e30;
  SDL_Event e;
  for (int round = 0; round < 20000; ++round) {
    auto t0 = clock::now();
    for (int i = 0; i < reps; ++i) pimlo::pimlo_step();
    auto t1 = clock::now();
    for (int i = 0; i < reps; ++i) benchmark::DoNotOptimize(SDL_PollEvent(&e));
    auto t2 = clock::now();
    best_step = std::min(best_step, std::chrono::duration<double, std::nano>(t1 - t0).count() / reps);
    best_poll = std::min(best_poll, std::chrono::duration<double, std::nano>(t2 - t1).count() / reps);
  }
  std::printf("best rounds: frame step %.0f ns, platform poll %.0f ns\n", best_step, best_poll);
  return best_step - best_poll;
}

using bench::quiet_t;

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  std::string tmpl = bench::package_folder("", {});
  if (tmpl.empty()) return 1;
  std::string exe = tmpl + "/pimlo";
  char* args[] = {exe.data(), nullptr};
  {
    quiet_t q;
    // Nothing to run is reported with a box; no box may wait for a click here.
    pimlo::debug::__box_hook = [](const std::string&, const std::string&) {};
    pimlo::init_pimlo(1, args);
  }
  pimlo::time::fpslimit(0);
  // Nothing to run requested quitting, and the pump samples nothing while
  // quitting is requested: the reset clears the request. Then a typical
  // game's controls, for four players: keys, mouse and named controller
  // inputs.
  pimlo::input::reset_input();
  for (int32_t p = 0; p < 4; ++p) {
    quiet_t q;
    pimlo::input::controls(
        "left>k:left,k:a,c:dpad:left,c:lstick:left\nright>k:right,k:d,c:dpad:right,c:lstick:right\n"
        "up>k:up,k:w,c:dpad:up,c:lstick:up\ndown>k:down,k:s,c:dpad:down,c:lstick:down\n"
        "jump>k:space,c:a\nfire>k:z,m:lb,c:x,c:rtrigger\nmenu>k:escape,c:start\naim>m:x,m:y",
        p);
  }

  bench::times_t t = bench::run_all(argc, argv);
  double step = bench::time_of(t, "BM_frame_step");
  double poll = bench::time_of(t, "BM_platform_poll");
  std::printf("frame step: %.0f ns, %.3f of the 2 us target (target: at most 1)\n", step, step / 2000.0);
  std::printf("frame step without the platform's event poll: %.0f ns, %.3f of the 2 us target\n", step - poll,
              (step - poll) / 2000.0);
  double share = engine_share();
  std::printf("engine's own share of a frame step with the full event pump and four players, beside the "
              "platform's poll: %.0f ns, %.3f of the 0.5 us target (target: at most 1)\n",
              share, share / 500.0);
  {
    quiet_t q;
    pimlo::shutdown_pimlo();
  }
  std::error_code ec;
  fs::remove_all(tmpl, ec);
  return 0;
}
