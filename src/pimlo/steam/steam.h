// Steam bridge. Steam starts only when a script asks for it: the client
// library is then loaded at run time, from the executable's folder first,
// then from the system's library path.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pimlo/steam/steam_sdk.h"

namespace pimlo::steam {

// The two pages opened in the Steam overlay: the Workshop legal agreement,
// and the community page of a published file (its id in decimal appended).
constexpr const char* legal_page = "https://steamcommunity.com/sharedfiles/workshoplegalagreement";
constexpr const char* item_page_prefix = "steam://url/CommunityFilePage/";
// The client library's file name.
constexpr const char* library_name = "libsteam_api.so";

// Hooks set by the script runtime.
using overlay_hook_t = void (*)(bool active);
using install_hook_t = void (*)();
// Completion hook of one Workshop request: called once, with the item id or
// with 0 on failure. It belongs to its request alone, so a refused request
// never touches the hook of the item in progress; whatever it holds goes
// with it when it is dropped uncalled.
using ws_done_t = std::function<void(uint64_t id)>;

// The Workshop item in progress (one at most).
struct ws_item_t {
  uint64_t id = 0;      // published file id; 0 for a new item until created
  std::string title;
  std::string desc;
  std::string preview;  // absolute path of the preview image
  std::string content;  // absolute path of the content folder
};

bool init_steam(uint32_t app_id);
void update_steam();
void shutdown_steam();
bool steam();

void steam_set_achievement(const std::string& name);
void steam_clear_achievement(const std::string& name);
bool steam_get_achievement(const std::string& name);
void steam_set_stat(const std::string& name, int32_t value);
void steam_set_stat(const std::string& name, float value);
int32_t steam_get_stat_int(const std::string& name);
float steam_get_stat_float(const std::string& name);
void steam_detect_overlay(overlay_hook_t hook);

void ws_new_item(const std::string& title, const std::string& description, const std::string& preview_path,
                 const std::string& content_path, ws_done_t done);
void ws_update_item(uint64_t id, const std::string& title, const std::string& description,
                    const std::string& preview_path, const std::string& content_path, ws_done_t done);
std::string ws_error();
bool ws_updating();
bool ws_downloading();
void ws_on_install(install_hook_t hook);
std::vector<std::string> ws_subbed_items();
void _item_update();

// Opens the client library `name` in `folder` (ending with '/'), or else by
// name on the system's library path, and resolves every entry point the
// bridge calls. Null with one line in *missing naming what failed; the
// handle otherwise, for dlclose.
void* _open_sdk(const std::string& folder, const std::string& name, sdk::api_t* api, std::string* missing);

}  // namespace pimlo::steam
