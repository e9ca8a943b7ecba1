// Developer console. No start-up path starts it: until it has started every
// entry point does nothing.
#pragma once
#include <string>

namespace pimlo::tool {

void console_print(const std::string& text, const char* color);
void console_raise();
// Typed text for the input line; the event pump hands it every text-input event.
void console_input(const char* text);
void update_console();
void shutdown_console();

}  // namespace pimlo::tool
