// A graphics start-up without windows and a target surface whose pixels are
// read back as text maps: one character per pixel, '.' for 0, else the
// index in hexadecimal; and the comparison of the fast drawing paths with
// the general one.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pimlo/gfx/state.h"
#include "pimlo/memory/memory.h"
#include "pimlo/gfx/drawing.h"
#include "pimlo/gfx/gfx.h"
#include "pimlo/gfx/text.h"
#include "testutil.h"

namespace drawtest {

using map_t = std::vector<std::string>;

struct DrawFixture : ::testing::Test {
  testutil::capture_t cap;
  void SetUp() override {
    testutil::fresh_engine_memory();
    pimlo::gfx::init_text();
    pimlo::gfx::init_gfx();
  }
  void TearDown() override {
    pimlo::gfx::shutdown_gfx();
    pimlo::gfx::shutdown_text();
    testutil::clear_engine_memory();
  }
  // A cleared w x h surface as the target.
  static void make_target(uint32_t w, uint32_t h, const std::string& name = "t") {
    pimlo::gfx::newsrf(w, h, name, -1);
    pimlo::gfx::target(name);
    pimlo::gfx::cls(0);
  }
  static map_t read(const std::string& name = "") {
    const pimlo::gfx::surface_t* s = name.empty() ? pimlo::__state->target : pimlo::gfx::_getsrf(name);
    map_t out;
    for (uint32_t y = 0; y < s->h; ++y) {
      std::string row;
      for (uint32_t x = 0; x < s->w; ++x) {
        uint8_t v = (*s->px)[y * s->w + x];
        row += v == 0 ? '.' : "0123456789abcdef"[v & 15];
      }
      out.push_back(row);
    }
    return out;
  }
  // Writes a map into a surface ('.' is 0).
  static void fill(const std::string& name, const map_t& m) {
    const pimlo::gfx::surface_t* s = pimlo::gfx::_getsrf(name);
    for (uint32_t y = 0; y < s->h; ++y) {
      for (uint32_t x = 0; x < s->w; ++x) {
        char c = m[y][x];
        (*s->px)[y * s->w + x] = uint8_t(c == '.' ? 0 : (c <= '9' ? c - '0' : c - 'a' + 10));
      }
    }
  }

  // A surface's bytes, raw.
  using bytes_t = std::vector<uint8_t>;
  static bytes_t bytes(const std::string& name) {
    const pimlo::gfx::surface_t* s = pimlo::gfx::_getsrf(name);
    return bytes_t(*s->px, *s->px + size_t(s->w) * s->h);
  }
  static void put_bytes(const std::string& name, const bytes_t& b) {
    std::copy(b.begin(), b.end(), *pimlo::gfx::_getsrf(name)->px);
  }
  // Bytes from a fixed generator: mostly 0 to `colours` - 1, so that a few
  // colours recur often enough to meet every transparency and map case.
  static void scramble(const std::string& name, uint32_t seed, uint32_t colours) {
    const pimlo::gfx::surface_t* s = pimlo::gfx::_getsrf(name);
    for (size_t i = 0; i < size_t(s->w) * s->h; ++i) {
      seed = seed * 1664525u + 1013904223u;
      (*s->px)[i] = uint8_t((seed >> 24) % colours);
    }
  }

  // Runs `prepare` and `draw` on the fast paths, then again on the general
  // path from the same bytes of the surfaces named, and expects the same
  // bytes after both. Gives whether the general path changed any byte.
  static bool same_both_ways(const std::vector<std::string>& surfaces, const std::function<void()>& prepare,
                             const std::function<void()>& draw, const std::string& what) {
    std::vector<bytes_t> before, fast;
    for (const auto& n : surfaces) before.push_back(bytes(n));
    struct general_off_t {
      ~general_off_t() { pimlo::gfx::_general_paths(false); }
    } off;
    prepare();
    draw();
    for (const auto& n : surfaces) fast.push_back(bytes(n));
    for (size_t i = 0; i < surfaces.size(); ++i) put_bytes(surfaces[i], before[i]);
    pimlo::gfx::_general_paths(true);
    prepare();
    draw();
    pimlo::gfx::_general_paths(false);
    bool changed = false;
    for (size_t i = 0; i < surfaces.size(); ++i) {
      const bytes_t general = bytes(surfaces[i]);
      changed = changed || general != before[i];
      if (general == fast[i]) continue;
      const uint32_t w = pimlo::gfx::_getsrf(surfaces[i])->w;
      size_t k = 0;
      while (general[k] == fast[i][k]) ++k;
      ADD_FAILURE() << what << ": '" << surfaces[i] << "' differs first at (" << k % w << ", " << k / w
                    << "): fast " << int(fast[i][k]) << ", general " << int(general[k]);
    }
    return changed;
  }
};

}  // namespace drawtest
