// A graphics start-up without windows and a target surface whose pixels are
// read back as text maps: one character per pixel, '.' for 0, else the
// index in hexadecimal.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pimlo/drawing.h"
#include "pimlo/gfx.h"
#include "pimlo/memory.h"
#include "pimlo/state.h"
#include "testutil.h"

namespace drawtest {

using map_t = std::vector<std::string>;

struct DrawFixture : ::testing::Test {
  testutil::capture_t cap;
  void SetUp() override {
    testutil::fresh_engine_memory();
    pimlo::gfx::init_gfx();
  }
  void TearDown() override {
    pimlo::gfx::shutdown_gfx();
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
};

}  // namespace drawtest
