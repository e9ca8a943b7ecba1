// Loading a 20 MB game package at start-up (read, unscramble, decompress,
// index), against zlib's own uncompress of the same stream in the same run.
// Counters: ms_ours and ms_zlib per load, mb_s_ours (package MB per second)
// and ratio = ours / zlib alone (target: at most 1.3).
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <random>

#include "pimlo/file/file.h"
#include "pimlo/file/project.h"
#include "pimlo/file/project_testing.h"

namespace file = pimlo::file;

namespace {

struct fixture_t {
  std::string path;     // the package on disk
  std::string stream;   // its zlib stream, unscrambled
  uint64_t payload = 0; // decompressed size
  uint64_t bytes = 0;   // package size
};

// A game-like mix: scripts (text), images (already compressed, so random
// bytes) and sounds (a smooth wave), until the package reaches ~20 MB.
const fixture_t& fixture() {
  static fixture_t f = [] {
    fixture_t f;
    std::mt19937 gen(42);
    std::vector<file::prjentry_t> files;
    std::string script;
    while (script.size() < 200000) script += "function _update() x = x + dt() * speed end -- move along\n";
    for (int i = 0; i < 10; ++i) files.push_back({"code/s" + std::to_string(i) + ".lua", script});
    for (int i = 0; i < 20; ++i) {
      std::string img(600000, '\0');
      for (auto& c : img) c = char(gen());
      files.push_back({"gfx/i" + std::to_string(i) + ".png", img});
    }
    for (int i = 0; i < 8; ++i) {
      std::string snd(1000000, '\0');
      for (size_t k = 0; k < snd.size(); ++k) snd[k] = char(128 + int(100 * std::sin(k * 0.01 * (i + 1))));
      files.push_back({"sfx/w" + std::to_string(i) + ".wav", snd});
    }
    std::string pkg;
    file::writeprj("bench", "Bench", "pimlo", "code/s0.lua", files, pkg);
    f.bytes = pkg.size();
    char tmpl[] = "/tmp/pimlo_bench_XXXXXX";
    int fd = mkstemp(tmpl);
    if (fd >= 0) close(fd);
    f.path = tmpl;
    bool opened;
    int err;
    file::_write_file(f.path, pkg, &opened, &err);
    auto* b = reinterpret_cast<unsigned char*>(pkg.data());
    file::_decode_buffer(b, pkg.size());
    f.payload = uint64_t(b[0]) << 24 | uint64_t(b[1]) << 16 | uint64_t(b[2]) << 8 | b[3];
    f.stream = pkg.substr(4, pkg.size() - 8);
    return f;
  }();
  return f;
}

double __ratio = 0;  // of the last (longest) run

void BM_LoadPackage(benchmark::State& state) {
  const fixture_t& f = fixture();
  std::unique_ptr<unsigned char[]> out(new unsigned char[f.payload]);
  double t_ours = 0, t_zlib = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    file::loadprj(f.path);
    benchmark::DoNotOptimize(file::__data.get());
    auto t1 = std::chrono::steady_clock::now();
    uLongf got = uLongf(f.payload);
    uncompress(out.get(), &got, reinterpret_cast<const unsigned char*>(f.stream.data()), uLong(f.stream.size()));
    benchmark::DoNotOptimize(out.get());
    auto t2 = std::chrono::steady_clock::now();
    file::closeprj();
    t_ours += std::chrono::duration<double>(t1 - t0).count();
    t_zlib += std::chrono::duration<double>(t2 - t1).count();
  }
  double n = double(state.iterations());
  state.counters["ms_ours"] = t_ours * 1e3 / n;
  state.counters["ms_zlib"] = t_zlib * 1e3 / n;
  state.counters["mb_s_ours"] = double(f.bytes) / 1e6 / (t_ours / n);
  state.counters["ratio"] = t_zlib > 0 ? t_ours / t_zlib : 0;
  state.SetLabel(std::to_string(f.bytes / 1000000) + " MB package, " + std::to_string(f.payload / 1000000) +
                 " MB payload");
  __ratio = t_zlib > 0 ? t_ours / t_zlib : 0;
}
BENCHMARK(BM_LoadPackage)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("package load / zlib uncompress alone: %.3f (target: at most 1.3)\n", __ratio);
  std::remove(fixture().path.c_str());
  return 0;
}
