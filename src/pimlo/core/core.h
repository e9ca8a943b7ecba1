// The engine's spine: start-up, one frame step, shut-down and the engine
// reset, and the links by which lower modules reach higher ones.
#pragma once
#include <cstdint>
#include <string>

#include "pimlo/base/version.h"

namespace pimlo {

constexpr const char* package_name = "data.pmk";
constexpr const char* log_name = "log.txt";

void init_pimlo(int argc, char** argv);
void pimlo_step();
void shutdown_pimlo();
void reset();

// Registers every sink and hook through which a lower module reaches a
// higher one (the logger's report and console sinks, the console's script
// runner, the runtime's engine reset and frame step). The first step of
// start-up; tests that drive modules without start-up call it themselves.
void link_modules();

// True from the first line of shut-down on: a fatal stop raised while shutting
// down exits at once instead of starting shut-down again.
bool shutting_down();

}  // namespace pimlo
