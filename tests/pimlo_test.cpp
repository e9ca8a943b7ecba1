// pimlo-test, the runtime the end-to-end tests run: the shipped program's
// own main (src/pimlo/main.cpp) on the same engine library, linked with this
// file, which installs the test seams before main starts, each asked for by
// a variable of the environment:
//   PIMLO_TEST_CLOCK    (any value) the engine clock on virtual time;
//   PIMLO_TEST_BOXFILE  error boxes appended to that file instead of shown;
//   PIMLO_TEST_FAULT    chosen calls of rename, unlink or unlinkat fail
//                       (test_faults.cpp says how they are chosen).
// bin/pimlo reads neither.
#include <cstdlib>

#include "test_seams.h"

namespace {

bool install() {
  if (std::getenv("PIMLO_TEST_CLOCK")) test_seams::virtual_clock();
  if (const char* path = std::getenv("PIMLO_TEST_BOXFILE")) test_seams::box_file(path);
  return true;
}

// Runs before main: the engine's hooks are constant-initialised, so they
// hold their defaults by then and these replace them.
const bool __installed = install();

}  // namespace

// Libraries stay loaded until the process ends, as the unit tests keep them:
// the GL driver that SDL unloads at shut-down would otherwise take with it
// what the leak checker needs to see its memory as reachable and to name
// the code that allocated it.
extern "C" int dlclose(void*) { return 0; }
