// One frame step of the engine with nothing loaded and no window, pacing
// turned off. The engine is started for real from a package without a main
// script, written into a temporary folder.
#include "pimlo/core.h"
#include "pimlo/debug.h"
#include "pimlo/project.h"
#include "pimlo/time.h"

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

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

// Sends the engine's log lines away while it starts and stops, so that only
// the figures reach the terminal.
struct quiet_t {
  int saved = dup(1);
  quiet_t() {
    std::fflush(stdout);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(null);
  }
  ~quiet_t() {
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
  }
};

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  std::string tmpl = (fs::temp_directory_path() / "pimlo_bench_XXXXXX").string();
  if (!mkdtemp(tmpl.data())) return 1;
  setenv("XDG_DATA_HOME", (tmpl + "/share").c_str(), 1);
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  std::string pkg;
  if (!pimlo::file::writeprj("data.pmk", "bench", "pimlo", "", {}, pkg).empty())
    return 1;
  std::ofstream(tmpl + "/data.pmk", std::ios::binary) << pkg;
  std::string exe = tmpl + "/pimlo";
  char* args[] = {exe.data(), nullptr};
  {
    quiet_t q;
    // Nothing to run is reported with a box; no box may wait for a click here.
    pimlo::debug::__box_hook = [](const std::string&, const std::string&) {};
    pimlo::init_pimlo(1, args);
  }
  pimlo::time::fpslimit(0);

  bench::times_t t = bench::run_all(argc, argv);
  double step = bench::time_of(t, "BM_frame_step");
  double poll = bench::time_of(t, "BM_platform_poll");
  std::printf("frame step: %.0f ns, %.3f of the 2 us target (target: at most 1)\n", step, step / 2000.0);
  std::printf("frame step without the platform's event poll: %.0f ns, %.3f of the 2 us target\n", step - poll,
              (step - poll) / 2000.0);
  {
    quiet_t q;
    pimlo::shutdown_pimlo();
  }
  std::error_code ec;
  fs::remove_all(tmpl, ec);
  return 0;
}
