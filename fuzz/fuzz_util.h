// Shared by the fuzz targets: the engine set up for in-process fuzzing.
// Log lines and error boxes go nowhere (libFuzzer reports on stderr), and
// the pieces of the engine a parser needs are started once.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// Standard output to /dev/null and error boxes dropped.
void quiet();
// Draw state 0 with the engine chunk "_pimlo_", as start-up leaves them.
void engine_memory();
// engine_memory, then graphics (default palette, the placeholder surface).
void graphics();

inline std::string text(const uint8_t* data, size_t size) { return std::string(reinterpret_cast<const char*>(data), size); }

}  // namespace fuzz
