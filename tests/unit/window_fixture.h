// Graphics started with SDL's offscreen video, for tests that make windows:
// engine memory and graphics as start-up leaves them, log lines captured,
// the engine clock virtual (a first window's splash takes no wall time) and
// the GL driver kept loaded while windows come and go.
#pragma once
#include <SDL.h>
#include <gtest/gtest.h>

#include "pimlo/gfx/gfx.h"
#include "pimlo/input/input.h"
#include "pimlo/gfx/text.h"
#include "pimlo/gfx/window.h"
#include "pimlo/gfx/splash.h"
#include "testutil.h"

namespace windowtest {

struct WindowFixture : ::testing::Test {
  testutil::capture_t cap;
  testutil::virtual_clock_t clock;
  void SetUp() override {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    testutil::keep_gl_loaded();
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    testutil::fresh_engine_memory();
    pimlo::gfx::init_text();
    pimlo::gfx::init_gfx();
    pimlo::gfx::init_windows(pimlo::input::quit);
    pimlo::gfx::init_splash(pimlo::input::quitting);
    pimlo::input::reset_input();
  }
  void TearDown() override {
    testutil::pin_loaded_libraries();
    pimlo::gfx::shutdown_windows();
    pimlo::gfx::shutdown_gfx();
    pimlo::gfx::shutdown_text();
    testutil::clear_engine_memory();
    pimlo::input::reset_input();
  }
};

}  // namespace windowtest
