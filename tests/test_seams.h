// The test seams of the runtime, for programs built only with the tests
// (pimlo-test, the API sweep): a virtual engine clock and error boxes
// written to a file. The shipped runtime has neither.
#pragma once
#include <string>

namespace test_seams {

// The engine clock on virtual time: the tick moves only when the engine
// sleeps, so paced frames (the start-up splash's among them) take no wall
// time and each lasts exactly its target duration. Install before the
// engine starts.
void virtual_clock();

// Every error box is appended to the file at `path` as its title, its text
// and a line "--", instead of being shown.
void box_file(const std::string& path);

}  // namespace test_seams
