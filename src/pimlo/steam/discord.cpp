// Discord presence entry points, kept so the frame step, shut-down and the
// script function can call them unconditionally. They hold no state.
#include "pimlo/steam/discord.h"

namespace pimlo::discord {

bool init_discord(int64_t, bool) { return false; }
void update_discord() {}
void shutdown_discord() {}
bool discord() { return false; }
void activity_appid(int64_t) {}
void activity_type(const std::string&) {}
void activity_name(const std::string&) {}
void activity_details(const std::string&) {}
void activity_state(const std::string&) {}
void activity_largeimg(const std::string&) {}
void activity_largetxt(const std::string&) {}
void activity_smallimg(const std::string&) {}
void activity_smalltxt(const std::string&) {}
void activity_start() {}
void activity_send() {}

}  // namespace pimlo::discord
