// Leaving: a process that starts the engine without a window, runs a program
// that stops at once, and shuts down, timed from fork to exit; beside it the
// same process with the audio device never opened (the audio module marked as
// started before start-up, so it opens and closes nothing). Their ratio is
// what the audio device adds to a run; the engine's logs go to /dev/null.
#include "pimlo/base/debug.h"
#include "pimlo/base/quit.h"
#include "pimlo/file/project.h"
#include "pimlo/input/input.h"
#include "pimlo/audio/audio.h"
#include "pimlo/core/core.h"
#include "pimlo/audio/audio_testing.h"
#include "pimlo/base/debug_testing.h"
#include "pimlo/gfx/gfx_testing.h"
#include "pimlo/tool/console_testing.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench_util.h"

namespace {

std::string __exe;  // the program path start-up is given: data.pmk lies beside it

// One whole run in a child process, as main() does it; the parent waits for
// its end. False when the child could not be made or failed.
bool run_process(bool with_audio) {
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    pimlo::debug::__box_hook = [](const std::string&, const std::string&) {};
    if (!with_audio) pimlo::audio::__init = true;
    char* args[] = {__exe.data(), nullptr};
    pimlo::init_pimlo(1, args);
    do {
      pimlo::pimlo_step();
    } while (!pimlo::input::quitting());
    pimlo::shutdown_pimlo();
    std::fflush(nullptr);
    _exit(0);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void quit_process(benchmark::State& st, bool with_audio) {
  for (auto _ : st) {
    if (!run_process(with_audio)) {
      st.SkipWithError("the engine's process failed");
      break;
    }
  }
}

void BM_start_and_quit_without_window(benchmark::State& st) { quit_process(st, true); }
BENCHMARK(BM_start_and_quit_without_window)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(12);

void BM_start_and_quit_without_audio_device(benchmark::State& st) { quit_process(st, false); }
BENCHMARK(BM_start_and_quit_without_audio_device)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(12);

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  std::string tmpl = bench::package_folder("main.lua", {{"main.lua", "stop()"}});
  if (tmpl.empty()) return 1;
  __exe = tmpl + "/pimlo";

  bench::times_t t = bench::run_all(argc, argv);
  double with = bench::time_of(t, "BM_start_and_quit_without_window");
  double without = bench::time_of(t, "BM_start_and_quit_without_audio_device");
  if (with > 0 && without > 0) {
    // In milliseconds, the benchmarks' unit.
    std::printf("start and quit without a window: %.1f ms, without opening the audio device: %.1f ms, "
                "the device's share: %.1f ms\n",
                with, without, with - without);
  }
  bench::print_ratio(t, "start and quit without a window / the same without the audio device",
                     "BM_start_and_quit_without_window", "BM_start_and_quit_without_audio_device",
                     "none: closing a device waits for SDL's audio thread, the rest of a buffer and a "
                     "two-buffer drain");
  std::error_code ec;
  fs::remove_all(tmpl, ec);
  return 0;
}
