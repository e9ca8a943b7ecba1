// System queries: the battery, the user's preferred language and opening a
// URL in the user's browser (the clipboard lives in debug).
#pragma once
#include <cstdint>
#include <string>

namespace pimlo {

int32_t sysbat(bool* on_battery, int32_t* seconds);
// Either text is left untouched (and its flag false) when the platform gives none.
void syslang(std::string* language, bool* has_language, std::string* country, bool* has_country);
void url(const std::string& text);

// Runs the desktop opener on one argument, without a shell. The file module
// owns the opener; the core (pimlo::link_modules) fills this, and nothing
// else does.
using opener_fn_t = void (*)(const std::string& arg);
extern opener_fn_t __opener;

}  // namespace pimlo
