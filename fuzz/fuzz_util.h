// Shared by the fuzz targets: the engine set up for in-process fuzzing.
// Log lines and error boxes go nowhere (libFuzzer reports on stderr), and
// the pieces of the engine a parser needs are started once. Also the size
// guard of the PNG targets.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace pimlo::audio {
struct sample_t;
}

namespace fuzz {

// Standard output to /dev/null and error boxes dropped.
void quiet();
// Draw state 0 with the engine chunk "_pimlo_", as start-up leaves them.
void engine_memory();
// engine_memory, then graphics (default palette, the placeholder surface).
void graphics();

// Opens a game package that holds one file, `name` with `bytes`, as a game's
// package would be opened: the loaders then find the file there, never on
// the disk. False when the package does not open (it always should).
bool package(const std::string& name, const std::string& bytes);

// Reads every frame a loaded sound claims, so that a count beyond what its
// buffer holds shows; aborts on frames without a rate.
void read_sound(const pimlo::audio::sample_t& sound);

// True for a PNG image whose header declares more than 64 Ki pixels, which
// a target skips: the decoder makes room for every declared pixel first,
// and large images only cost time and memory without reaching any more of
// it (the engine itself refuses only what no surface can hold).
bool png_too_large(const uint8_t* data, size_t size);

inline std::string text(const uint8_t* data, size_t size) { return std::string(reinterpret_cast<const char*>(data), size); }

}  // namespace fuzz
