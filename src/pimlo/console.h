// Developer console. No start-up path starts it: until it has started every
// entry point does nothing.
#pragma once
#include <string>

namespace pimlo::tool {

void console_print(const std::string& text, const char* color);
void console_raise();
void update_console();
void shutdown_console();

}  // namespace pimlo::tool
