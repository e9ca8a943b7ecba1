// Exporting a 20 MB project to all six targets (packing, six package folders
// and six zip archives), against zlib's level-9 compression of the same bytes
// once, in the same run. Counters: ms_export and ms_zlib per round, and
// ratio = export / zlib alone. The export compresses the packed files into
// data.pmk, then deflates each distinct item once for all six archives (the
// later ones copy it deflated), and writes six folders and six zips: it
// should cost little more than two compressions of its data plus the file
// writes (target: at most 3.5; deflating every item anew for every archive
// would cost about 8).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>

#include "bench_util.h"
#include "pimlo/tool/export.h"
#include "pimlo/file/file.h"
#include "pimlo/file/project.h"
#include "pimlo/file/file_testing.h"

namespace file = pimlo::file;
namespace fs = std::filesystem;

namespace {

struct fixture_t {
  std::string root;  // the project beside the "executable", and the preference folder
  std::string all;   // every file's bytes, one after the other
};

void put(const std::string& path, const std::string& data) {
  fs::create_directories(fs::path(path).parent_path());
  bool opened;
  int err;
  file::_write_file(path, data, &opened, &err);
}

// A game-like mix: scripts (text) and images (already compressed, so random
// bytes) packed into the game, sounds (a smooth wave) copied beside it.
const fixture_t& fixture() {
  static fixture_t f = [] {
    fixture_t f;
    char tmpl[] = "/tmp/pimlo_export_bench_XXXXXX";
    f.root = std::string(mkdtemp(tmpl) ? tmpl : "/tmp/pimlo_export_bench") + "/";
    std::string exe = f.root + "exe/", info = "> package: bench\n> title: Bench\n";
    std::mt19937 gen(42);
    std::string script;
    while (script.size() < 200000) script += "function _update() x = x + dt() * speed end -- move along\n";
    for (int i = 0; i < 10; ++i) {
      put(exe + "code/s" + std::to_string(i) + ".lua", script);
      info += "include : lua : code/s" + std::to_string(i) + ".lua\n";
      f.all += script;
    }
    for (int i = 0; i < 20; ++i) {
      std::string img(500000, '\0');
      for (auto& c : img) c = char(gen());
      put(exe + "gfx/i" + std::to_string(i) + ".png", img);
      info += "include : png : gfx/i" + std::to_string(i) + "\n";
      f.all += img;
    }
    for (int i = 0; i < 8; ++i) {
      std::string snd(1000000, '\0');
      for (size_t k = 0; k < snd.size(); ++k) snd[k] = char(128 + int(100 * std::sin(k * 0.01 * (i + 1))));
      put(exe + "sfx/w" + std::to_string(i) + ".wav", snd);
      info += "   copy : wav : sfx/w" + std::to_string(i) + "\n";
      f.all += snd;
    }
    put(exe + "main_export_info", info);
    fs::create_directories(f.root + "pref");
    file::__path = file::__work_path = file::__load_path = exe;
    file::__prefpath = f.root + "pref/";
    file::__root = "code/s0.lua";
    file::__name = "main";
    return f;
  }();
  return f;
}

double __ratio = 0;  // of the last (longest) run

void BM_ExportAllTargets(benchmark::State& state) {
  const fixture_t& f = fixture();
  uLongf bound = compressBound(uLong(f.all.size()));
  std::unique_ptr<unsigned char[]> out(new unsigned char[bound]);
  double t_export = 0, t_zlib = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    {
      bench::quiet_t quiet;
      file::expprj({"all"});
    }
    auto t1 = std::chrono::steady_clock::now();
    uLongf got = bound;
    compress2(out.get(), &got, reinterpret_cast<const unsigned char*>(f.all.data()), uLong(f.all.size()), 9);
    benchmark::DoNotOptimize(out.get());
    auto t2 = std::chrono::steady_clock::now();
    t_export += std::chrono::duration<double>(t1 - t0).count();
    t_zlib += std::chrono::duration<double>(t2 - t1).count();
  }
  double n = double(state.iterations());
  state.counters["ms_export"] = t_export * 1e3 / n;
  state.counters["ms_zlib"] = t_zlib * 1e3 / n;
  state.counters["ratio"] = t_zlib > 0 ? t_export / t_zlib : 0;
  state.SetLabel(std::to_string(f.all.size() / 1000000) + " MB project, six targets");
  __ratio = t_zlib > 0 ? t_export / t_zlib : 0;
}
BENCHMARK(BM_ExportAllTargets)->Unit(benchmark::kMillisecond)->MinTime(5.0);

}  // namespace

int main(int argc, char** argv) {
  bench::run_all(argc, argv);  // with the links between modules that start-up makes
  benchmark::Shutdown();
  std::printf("export to six targets / zlib level 9 of the same bytes once: %.3f (target: at most 3.5)\n", __ratio);
  std::error_code ec;
  fs::remove_all(fixture().root, ec);
  return 0;
}
