// The seams behind test_seams.h: the virtual tick (read by the audio thread
// through t() too, hence atomic) and the box file's path. Both may be set
// before main: neither needs a constructor to have run.
#include "test_seams.h"

#include <atomic>
#include <cstdint>
#include <cstdio>

#include "pimlo/base/debug.h"
#include "pimlo/base/time.h"
#include "pimlo/base/debug_testing.h"
#include "pimlo/base/time_testing.h"

namespace test_seams {

namespace {
std::atomic<uint32_t> __now{0};  // the virtual tick in milliseconds

// Where boxes are appended. A function's own static: pimlo-test sets it
// before main, when this file's globals may not have been made yet.
std::string& box_path() {
  static std::string path;
  return path;
}

uint32_t tick() { return __now.load(std::memory_order_relaxed); }
void delay(uint32_t ms) { __now.fetch_add(ms, std::memory_order_relaxed); }

void record_box(const std::string& title, const std::string& body) {
  if (FILE* f = std::fopen(box_path().c_str(), "ab")) {
    std::fprintf(f, "%s\n%s\n--\n", title.c_str(), body.c_str());
    std::fclose(f);
  }
}
}  // namespace

void virtual_clock() {
  pimlo::time::__tick = tick;
  pimlo::time::__delay = delay;
}

void box_file(const std::string& path) {
  box_path() = path;
  pimlo::debug::__box_hook = record_box;
}

}  // namespace test_seams
