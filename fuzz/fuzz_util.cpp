// Set-up shared by the fuzz targets.
#include "fuzz_util.h"

#include <cstdio>

#include "pimlo/debug.h"
#include "pimlo/gfx.h"
#include "pimlo/memory.h"
#include "pimlo/state.h"

namespace fuzz {

namespace {
void no_box(const std::string&, const std::string&) {}
}  // namespace

void quiet() {
  if (!std::freopen("/dev/null", "w", stdout)) std::perror("/dev/null");
  pimlo::debug::__box_hook = no_box;
}

void engine_memory() {
  quiet();
  if (pimlo::__state) return;
  pimlo::state::newstate();
  pimlo::memory::newchk(1, "_pimlo_");
}

void graphics() {
  engine_memory();
  pimlo::gfx::init_gfx();
}

}  // namespace fuzz
