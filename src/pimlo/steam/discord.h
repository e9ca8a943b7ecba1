// Discord presence entry points. No Discord library is used: every entry is
// inert and Discord is never available.
#pragma once
#include <cstdint>
#include <string>

namespace pimlo::discord {

bool init_discord(int64_t client_id, bool flag);
void update_discord();
void shutdown_discord();
bool discord();
void activity_appid(int64_t id);
void activity_type(const std::string& text);
void activity_name(const std::string& text);
void activity_details(const std::string& text);
void activity_state(const std::string& text);
void activity_largeimg(const std::string& text);
void activity_largetxt(const std::string& text);
void activity_smallimg(const std::string& text);
void activity_smalltxt(const std::string& text);
void activity_start();
void activity_send();

}  // namespace pimlo::discord
