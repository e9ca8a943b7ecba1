// Shared by the benchmark programs: a reporter that keeps each benchmark's
// time so each program can print its figures as ratios after the run.
#include "bench_util.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "pimlo/base/quit.h"
#include "pimlo/gfx/state.h"
#include "pimlo/file/project.h"
#include "pimlo/memory/memory.h"
#include "pimlo/gfx/gfx.h"
#include "pimlo/gfx/splash.h"
#include "pimlo/gfx/text.h"
#include "pimlo/gfx/window.h"
#include "pimlo/input/input.h"
#include "pimlo/core/core.h"

namespace bench {

namespace {
// Runs the registered benchmarks and turns their times into ratios, and prepares the engine or a
// package folder for programs that need them. run_all lends its own map to the reporter, which
// fills it while the console output goes on as usual, then returns it. print_ratio looks figures
// up in that map by part of a name. quiet_t works apart from this, on file descriptor 1, for as
// long as an object of it lives.
struct keeping_reporter_t : benchmark::ConsoleReporter {
  times_t* times;
  void ReportRuns(const std::vector<Run>& runs) override {
    // Repetitions of a benchmark share a name, so the last one stays; aggregates such as the mean
    // are left out.
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration) (*times)[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
};
}  // namespace

times_t run_all(int argc, char** argv) {
  times_t t;
  pimlo::link_modules();  // the links between modules that start-up makes
  benchmark::Initialize(&argc, argv);
  keeping_reporter_t reporter;
  reporter.times = &t;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  return t;
}

double time_of(const times_t& t, const std::string& part) {
  // The map is sorted, so a name comes before its longer forms: "BM_make_surfaces/2000" finds its
  // own entry, not the one ending in 20000.
  for (const auto& [name, ns] : t)
    if (name.find(part) != std::string::npos) return ns;
  return 0;
}

void print_ratio(const times_t& t, const std::string& label, const std::string& num, const std::string& den,
                 const std::string& target) {
  double a = time_of(t, num), b = time_of(t, den);
  // A benchmark filtered out gives 0 here, so no line is printed and nothing is divided by zero.
  if (a > 0 && b > 0) std::printf("%s: %.3f (target: %s)\n", label.c_str(), a / b, target.c_str());
}

quiet_t::quiet_t() : saved(dup(1)) {
  // Text already buffered must go out before descriptor 1 changes, or it would be lost with the
  // log lines.
  std::fflush(stdout);
  int null = open("/dev/null", O_WRONLY);
  dup2(null, 1);
  close(null);
}

quiet_t::~quiet_t() {
  // Whatever was buffered meanwhile still goes to /dev/null; flushed after dup2, it would reach
  // the terminal.
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
}

void start_graphics() {
  pimlo::link_modules();  // a script state made before run_all needs the environment
  pimlo::memory::_clear_all();
  pimlo::state::_clear_all();
  pimlo::state::newstate();
  pimlo::memory::newchk(1, "_pimlo_");
  pimlo::gfx::init_text();
  pimlo::gfx::init_gfx();
  pimlo::gfx::init_windows();
}

std::string package_folder(const std::string& main, const std::vector<pimlo::file::prjentry_t>& files) {
  std::string folder = (std::filesystem::temp_directory_path() / "pimlo_bench_XXXXXX").string();
  // mkdtemp writes the real name over the X's in place, so folder is the finished path from here
  // on.
  if (!mkdtemp(folder.data())) return "";
  setenv("XDG_DATA_HOME", (folder + "/share").c_str(), 1);
  // The last argument 0 keeps a driver already chosen in the environment, while the data folder
  // above is replaced regardless.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  std::string pkg;
  if (!pimlo::file::writeprj("data.pmk", "bench", "pimlo", main, files, pkg).empty()) return "";
  std::ofstream(folder + "/data.pmk", std::ios::binary) << pkg;
  return folder;
}

}  // namespace bench
