// Developer console. Its start function is not called by the runtime's
// start-up, so its entry points do nothing and its output goes nowhere.
#include "pimlo/console.h"

namespace pimlo::tool {

bool __init = false;  // console started

void console_print(const std::string&, const char*) {
  if (!__init) return;
}

void console_raise() {
  if (!__init) return;
}

void console_input(const char*) {
  if (!__init) return;
}

void update_console() {
  if (!__init) return;
}

void shutdown_console() {
  if (!__init) return;
  __init = false;
}

}  // namespace pimlo::tool
