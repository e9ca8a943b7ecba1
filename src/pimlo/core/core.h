// The engine's spine: start-up, one frame step, shut-down and the engine
// reset, and the links by which lower modules reach higher ones.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "pimlo/base/version.h"

namespace pimlo {

constexpr const char* package_name = "data.pmk";
constexpr const char* log_name = "log.txt";

void init_pimlo(int argc, char** argv);
void pimlo_step();
void shutdown_pimlo();
void reset();

// Fills every table through which a lower module reaches a higher one, and
// is the only code that does: the logger's sinks (debug::__sinks), the
// desktop opener (__opener), graphics' stop and event pump (gfx::__above),
// the console's script runner (tool::__runner) and the runtime's engine
// reset and frame step (lua::__engine). It ends the process, naming them,
// when any entry is left unset. The first step of start-up; every program
// built on the engine (tests, benchmarks, fuzz targets, the packer) calls
// it before anything else.
void link_modules();
// The entries of those tables that are not set, by name. It takes every table
// apart whole, so an entry added to a table and not to the check stops the build.
std::vector<std::string> _missing_links();

// True from the first line of shut-down on: a fatal stop raised while shutting
// down exits at once instead of starting shut-down again.
bool shutting_down();

}  // namespace pimlo
