// The engine's spine: start-up, one frame step, shut-down and the engine
// reset, plus the small system queries (battery, language, URL opener).
#pragma once
#include <cstdint>
#include <string>

namespace pimlo {

constexpr int version_major = 0;
constexpr int version_minor = 0;
constexpr int version_patch = 6;
constexpr char version_letter = 'f';
constexpr const char* package_name = "data.pmk";
constexpr const char* log_name = "log.txt";

void init_pimlo(int argc, char** argv);
void pimlo_step();
void shutdown_pimlo();
void reset();

// True from the first line of shut-down on: a fatal stop raised while shutting
// down exits at once instead of starting shut-down again.
bool shutting_down();

int32_t sysbat(bool* on_battery, int32_t* seconds);
// Either text is left untouched (and its flag false) when the platform gives none.
void syslang(std::string* language, bool* has_language, std::string* country, bool* has_country);
void url(const std::string& text);

}  // namespace pimlo
