// System queries: battery, preferred language and the URL opener, each a thin
// call into SDL or the desktop. Holds only the opener (__opener), which
// the core fills at start-up; reached from the script API's system family.
#include "pimlo/base/system.h"

#include <SDL.h>

#include "pimlo/base/debug.h"

namespace pimlo {

opener_fn_t __opener = nullptr;  // the desktop opener, filled by the core

int32_t sysbat(bool* on_battery, int32_t* seconds) {
  int secs = -1, pct = -1;
  SDL_PowerState st = SDL_GetPowerInfo(&secs, &pct);
  if (on_battery) *on_battery = st == SDL_POWERSTATE_ON_BATTERY;
  if (seconds) *seconds = secs;
  return pct;
}

void syslang(std::string* language, bool* has_language, std::string* country, bool* has_country) {
  *has_language = *has_country = false;
  SDL_Locale* list = SDL_GetPreferredLocales();
  if (!list) return;
  if (list[0].language) {
    *language = list[0].language;
    *has_language = true;
    if (list[0].country) {
      *country = list[0].country;
      *has_country = true;
    }
  }
  SDL_free(list);
}

void url(const std::string& text) {
  if (text.find('"') != std::string::npos) {
    debug::w_log("Cannot open a url with a \" in it.");
    return;
  }
  __opener(text);
}

}  // namespace pimlo
