// Steam bridge: starts and stops the Steamworks client library, which it
// loads at run time on the first start (nothing is linked, so a game that
// never asks for Steam needs no library), and reaches achievements,
// statistics, one Workshop item at a time, the subscribed items and two
// notifications. Notifications and call results are drained and polled by
// update_steam on the main thread (manual dispatch). Called by the frame step
// and shut-down (core.cpp) and by the script bindings (lua_api_steam.cpp).
#include "pimlo/steam/steam.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>

#include "pimlo/base/debug.h"
#include "pimlo/base/guard.h"
#include "pimlo/file/file.h"

namespace pimlo::steam {

namespace {

bool __init = false;                   // the SDK has started
uint32_t __app_id = 0;                 // consumer app id of Workshop calls
std::string __error;                   // last Workshop error text; emptied by ws_error
std::unique_ptr<ws_item_t> __cur;      // the Workshop item in progress; null when idle
uint64_t __item_serial = 0;            // changes whenever another item (or none) takes over
ws_done_t __item_done;                 // completion hook of the item in progress
overlay_hook_t __overlay_detect = nullptr;  // overlay hook
install_hook_t __on_install = nullptr;      // item-installed hook
bool __ws_await_create = false;        // a CreateItem call is awaited
sdk::SteamAPICall_t __ws_create_call = 0;  // its handle
bool __ws_await_update = false;        // a SubmitItemUpdate call is awaited
sdk::SteamAPICall_t __ws_update_call = 0;  // its handle
uint32_t __starts = 0;                 // starts so far: a hook that restarts Steam ends the frame's step
void* __lib = nullptr;                 // the client library, kept loaded once opened
sdk::api_t __api{};                    // its entry points

struct error_text_t {
  int32_t code;
  const char* text;
};

// Error texts of a create result, by result code.
constexpr error_text_t create_errors[] = {
    {8, "One of the submission fields contains something not being accepted by that field."},
    {9, "The uploaded file could not be found."},
    {14, "The user already has a Steam Workshop item with that name."},
    {15, "There was a problem trying to save the title and description. Access was denied."},
    {16, "The operation took longer than expected. Have the user retry the creation process."},
    {17, "The user doesn't have permission to upload content to this hub because they have an active VAC or Game "
         "ban."},
    {20, "The workshop server hosting the content is having issues - have the user retry."},
    {21, "The user is not currently logged into Steam."},
    {24, "The user is currently restricted from uploading content due to a hub ban, account lock, or community ban. "
         "They would need to contact Steam Support."},
    {25, "The user has exceeded their Steam Cloud quota. Have them remove some items and try again."},
    {29, "The file was already successfully uploaded. The user just needs to refresh."},
    {44, "Due to a recent password or email change, the user is not allowed to upload new content. Usually this "
         "restriction will expire in 5 days, but can last up to 30 days if the account has been inactive recently."},
};

// Error texts of an update result, by result code.
constexpr error_text_t update_errors[] = {
    {2, "Generic failure."},
    {8, "Either the provided app ID is invalid or doesn't match the consumer app ID of the item or, you have not "
        "enabled ISteamUGC for the provided app ID on the Steam Workshop Configuration App Admin page, or the cover "
        "file is smaller than 16 bytes."},
    {9, "Failed to get the workshop info for the item or failed to read the preview file."},
    {15, "The user doesn't own a license for the provided app ID."},
    {25, "The preview image is too large, it must be less than 1 Megabyte; or there is not enough space available on "
         "the user's Steam Cloud."},
    {33, "Failed to aquire UGC Lock."},
};

// A code outside the table leaves the error text as it was.
template <size_t N>
void set_error(const error_text_t (&table)[N], int32_t code) {
  for (const error_text_t& e : table) {
    if (e.code == code) {
      __error = e.text;
      return;
    }
  }
}

// The interfaces, through their accessors at every use.
sdk::ISteamUserStats* stats() { return __api.SteamAPI_SteamUserStats_v012(); }
sdk::ISteamUGC* ugc() { return __api.SteamAPI_SteamUGC_v020(); }
sdk::ISteamUtils* utils() { return __api.SteamAPI_SteamUtils_v010(); }
sdk::ISteamFriends* friends() { return __api.SteamAPI_SteamFriends_v017(); }

void overlay_page(const std::string& url) {
  __api.SteamAPI_ISteamFriends_ActivateGameOverlayToWebPage(friends(), url.c_str(), sdk::overlay_mode_default);
}

void release_thread_memory() {
  if (__init) __api.SteamAPI_ReleaseCurrentThreadMemory();
}

// Ends the item in progress and calls its completion hook with `id`. The
// hook is taken out of __item_done first, so that a request made inside it
// starts afresh and cannot be clobbered. With `hook_first` the hook still
// sees the item in progress and the record goes after it, also when the hook
// ends in a script error; otherwise the record goes before the hook.
void end_item(uint64_t id, bool hook_first) {
  ws_done_t done = std::move(__item_done);
  __item_done = nullptr;
  if (!hook_first) {
    __cur.reset();
    ++__item_serial;
    if (done) done(id);
    return;
  }
  on_exit_t free_after([serial = __item_serial] {
    if (__item_serial != serial) return;  // the hook restarted Steam or began another item
    __cur.reset();
    ++__item_serial;
  });
  if (done) done(id);
}

// Stops the running SDK and drops what was in flight: the awaited calls and
// the item in progress, whose hook is handed back uncalled.
ws_done_t stop_sdk() {
  __api.SteamAPI_Shutdown();
  debug::log("Steam API shut down.");
  __init = false;
  __ws_await_create = false;
  __ws_await_update = false;
  __cur.reset();
  ++__item_serial;
  ws_done_t done = std::move(__item_done);
  __item_done = nullptr;
  return done;
}

bool start_sdk(uint32_t app_id) {
  if (!__lib) {
    std::string missing;
    __lib = _open_sdk(file::__load_path, library_name, &__api, &missing);
    if (!__lib) {
      debug::log(missing);
      debug::w_log("Could not initialize Steam API.");
      return false;
    }
  }
  if (__api.SteamInternal_SteamAPI_Init(sdk::interface_versions, nullptr) != 0) {
    debug::w_log("Could not initialize Steam API.");
    return false;
  }
  __api.SteamAPI_ISteamUserStats_RequestCurrentStats(stats());
  __api.SteamAPI_ManualDispatch_Init();
  __app_id = app_id;
  __init = true;
  debug::log("Steam API initialized.");
  return true;
}

// Polls one awaited call. True once it has completed: `result` then holds
// its record, unless *io_failure says there is none. The buffer is zeroed
// first and a false return of the library counts as a failure, so a record
// the library did not fill is never read.
bool poll(bool* awaited, sdk::SteamAPICall_t call, int32_t expected_id, uint8_t (&result)[sdk::call_result_size],
          bool* io_failure) {
  if (!*awaited) return false;
  bool failed = false;
  if (!__api.SteamAPI_ISteamUtils_IsAPICallCompleted(utils(), call, &failed)) {
    if (failed) {
      // The item stays in progress: every later request is refused as busy.
      debug::w_log("An Steam api call has failed.");
      *awaited = false;
    }
    return false;
  }
  *awaited = false;
  std::memset(result, 0, sizeof result);
  bool io = false;
  bool filled = __api.SteamAPI_ISteamUtils_GetAPICallResult(utils(), call, result, sdk::call_result_size,
                                                            expected_id, &io);
  *io_failure = io || !filled;
  return true;
}

std::string float_text(float value) {
  char text[64];  // "%f" of the largest float takes 46 characters
  std::snprintf(text, sizeof text, "%f", double(value));
  return text;
}

// The subscribed items' ids, at most as many as the library first counted.
std::vector<sdk::PublishedFileId_t> subscribed(sdk::ISteamUGC* u) {
  uint32_t n = __api.SteamAPI_ISteamUGC_GetNumSubscribedItems(u);
  std::vector<sdk::PublishedFileId_t> ids(n);
  uint32_t got = n ? __api.SteamAPI_ISteamUGC_GetSubscribedItems(u, ids.data(), n) : 0;
  ids.resize(std::min(got, n));
  return ids;
}

// What a create and an update result begin with: an input/output failure
// ends the item at once, silently (false: nothing more to do); otherwise the
// legal agreement opens when Steam asks for it, whatever the result code.
bool result_arrived(bool io_failure, uint8_t legal) {
  if (!__cur) return false;
  if (io_failure) {
    __error = "IO Failure.";
    end_item(0, true);
    return false;
  }
  if (legal) overlay_page(legal_page);
  return true;
}

// A result code other than success: its text (when the table has one) as a
// warning, and the item ends before its hook hears of it.
template <size_t N>
void result_failed(const error_text_t (&table)[N], int32_t code) {
  set_error(table, code);
  debug::w_log(__error);
  end_item(0, false);
}

// Unlocks (on) or locks an achievement; only a change Steam took is stored.
void store_achievement(const std::string& name, bool on) {
  if (!__init) return;
  auto change = on ? __api.SteamAPI_ISteamUserStats_SetAchievement : __api.SteamAPI_ISteamUserStats_ClearAchievement;
  if (!change(stats(), name.c_str())) {
    debug::w_log(std::string("Could not ") + (on ? "set" : "clear") + " Steam achievement '" + name + "'.");
    return;
  }
  __api.SteamAPI_ISteamUserStats_StoreStats(stats());
  debug::log(std::string(on ? "Setting" : "Clearing") + " Steam achievement: " + name);
}

}  // namespace

// Handlers of the notifications and call results that update_steam routes.
struct __steam_callback_t {
  static void overlay_event(const sdk::GameOverlayActivated_t& event);
  static void item_create(const sdk::CreateItemResult_t& result, bool io_failure);
  static void item_update(const sdk::SubmitItemUpdateResult_t& result, bool io_failure);
  static void item_install();
};

void __steam_callback_t::overlay_event(const sdk::GameOverlayActivated_t& event) {
  if (__overlay_detect) __overlay_detect(event.active != 0);
}

void __steam_callback_t::item_install() {
  if (__on_install) __on_install();
}

void __steam_callback_t::item_create(const sdk::CreateItemResult_t& result, bool io_failure) {
  if (!result_arrived(io_failure, result.legal)) return;
  if (result.result == sdk::result_ok) {
    __cur->id = result.file_id;
    debug::log("Steam Workshop item created with id " + std::to_string(result.file_id) + ", now updating it.");
    _item_update();
  } else {
    result_failed(create_errors, result.result);
  }
  release_thread_memory();
}

void __steam_callback_t::item_update(const sdk::SubmitItemUpdateResult_t& result, bool io_failure) {
  if (!result_arrived(io_failure, result.legal)) return;
  if (result.result == sdk::result_ok) {
    debug::log("Steam Workshop item updated!");
    uint64_t id = __cur->id;
    overlay_page(item_page_prefix + std::to_string(id));
    end_item(id, true);
  } else {
    result_failed(update_errors, result.result);
  }
  release_thread_memory();
}

void* _open_sdk(const std::string& folder, const std::string& name, sdk::api_t* api, std::string* missing) {
  std::string path = folder + name;
  void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    // A library beside the executable that does not load is the one to
    // report, not the search that follows it.
    const char* e = dlerror();
    std::string local_error = e ? e : "";
    bool local = file::_isfile(path);
    path = name;
    lib = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
      e = dlerror();
      *missing = "Could not load the Steam client library: " + (local ? local_error : std::string(e ? e : ""));
      return nullptr;
    }
  }
  bool ok = true;
  auto bind = [&](auto& slot, const char* name) {
    if (!ok) return;
    void* p = dlsym(lib, name);
    if (!p) {
      ok = false;
      *missing = "The Steam client library '" + path + "' has no entry point '" + name + "'.";
      return;
    }
    slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(p);
  };
  // Each slot is bound to the export of its own name.
#define PIMLO_STEAM_BIND(name) bind(api->name, #name)
  PIMLO_STEAM_BIND(SteamInternal_SteamAPI_Init);
  PIMLO_STEAM_BIND(SteamAPI_Shutdown);
  PIMLO_STEAM_BIND(SteamAPI_GetHSteamPipe);
  PIMLO_STEAM_BIND(SteamAPI_ManualDispatch_Init);
  PIMLO_STEAM_BIND(SteamAPI_ManualDispatch_RunFrame);
  PIMLO_STEAM_BIND(SteamAPI_ManualDispatch_GetNextCallback);
  PIMLO_STEAM_BIND(SteamAPI_ManualDispatch_FreeLastCallback);
  PIMLO_STEAM_BIND(SteamAPI_ReleaseCurrentThreadMemory);
  PIMLO_STEAM_BIND(SteamAPI_SteamUserStats_v012);
  PIMLO_STEAM_BIND(SteamAPI_SteamUGC_v020);
  PIMLO_STEAM_BIND(SteamAPI_SteamUtils_v010);
  PIMLO_STEAM_BIND(SteamAPI_SteamFriends_v017);
  PIMLO_STEAM_BIND(SteamAPI_ISteamUserStats_RequestCurrentStats);
  PIMLO_STEAM_BIND(SteamAPI_ISteamUserStats_SetAchievement);
  PIMLO_STEAM_BIND(SteamAPI_ISteamUserStats_ClearAchievement);
  PIMLO_STEAM_BIND(SteamAPI_ISteamUserStats_GetAchievement);
  PIMLO_STEAM_BIND(SteamAPI_ISteamUserStats_SetStatInt32);
  PIMLO_STEAM_BIND(SteamAPI_ISteamUserStats_SetStatFloat);
  PIMLO_STEAM_BIND(SteamAPI_ISteamUserStats_GetStatInt32);
  PIMLO_STEAM_BIND(SteamAPI_ISteamUserStats_GetStatFloat);
  PIMLO_STEAM_BIND(SteamAPI_ISteamUserStats_StoreStats);
  PIMLO_STEAM_BIND(SteamAPI_ISteamUGC_CreateItem);
  PIMLO_STEAM_BIND(SteamAPI_ISteamUGC_StartItemUpdate);
  PIMLO_STEAM_BIND(SteamAPI_ISteamUGC_SetItemTitle);
  PIMLO_STEAM_BIND(SteamAPI_ISteamUGC_SetItemDescription);
  PIMLO_STEAM_BIND(SteamAPI_ISteamUGC_SetItemContent);
  PIMLO_STEAM_BIND(SteamAPI_ISteamUGC_SetItemPreview);
  PIMLO_STEAM_BIND(SteamAPI_ISteamUGC_SetItemVisibility);
  PIMLO_STEAM_BIND(SteamAPI_ISteamUGC_SubmitItemUpdate);
  PIMLO_STEAM_BIND(SteamAPI_ISteamUGC_GetNumSubscribedItems);
  PIMLO_STEAM_BIND(SteamAPI_ISteamUGC_GetSubscribedItems);
  PIMLO_STEAM_BIND(SteamAPI_ISteamUGC_GetItemState);
  PIMLO_STEAM_BIND(SteamAPI_ISteamUGC_GetItemInstallInfo);
  PIMLO_STEAM_BIND(SteamAPI_ISteamUtils_IsAPICallCompleted);
  PIMLO_STEAM_BIND(SteamAPI_ISteamUtils_GetAPICallResult);
  PIMLO_STEAM_BIND(SteamAPI_ISteamFriends_ActivateGameOverlayToWebPage);
#undef PIMLO_STEAM_BIND
  if (!ok) {
    dlclose(lib);
    return nullptr;
  }
  return lib;
}

bool init_steam(uint32_t app_id) {
  // A start while started shuts the running SDK down first: a failed start
  // must not leave one running that shut-down would not stop. The item in
  // progress is abandoned; its hook hears of it once the start is over.
  ws_done_t abandoned;
  if (__init) abandoned = stop_sdk();
  __init = false;
  __overlay_detect = nullptr;
  ++__starts;
  bool started = start_sdk(app_id);
  if (abandoned) abandoned(0);
  return started;
}

void update_steam() {
  if (!__init) return;
  const uint32_t start = __starts;
  auto same_start = [start] { return __init && __starts == start; };
  sdk::HSteamPipe pipe = __api.SteamAPI_GetHSteamPipe();
  __api.SteamAPI_ManualDispatch_RunFrame(pipe);
  // Each notification is copied and freed before its hook runs, so that
  // nothing a hook does (a script error, a new start of Steam) can leave one
  // unfreed or free one twice.
  sdk::CallbackMsg_t message{};
  while (same_start() && __api.SteamAPI_ManualDispatch_GetNextCallback(pipe, &message)) {
    int32_t id = message.id;
    sdk::GameOverlayActivated_t overlay{};
    if (message.param && message.size > 0) overlay.active = message.param[0];
    __api.SteamAPI_ManualDispatch_FreeLastCallback(pipe);
    if (id == sdk::game_overlay_activated_id) {
      __steam_callback_t::overlay_event(overlay);
    } else if (id == sdk::item_installed_id) {
      __steam_callback_t::item_install();
    }
    // Every other notification, the call-completed one among them, is left
    // alone: the bridge polls its own calls below.
  }
  uint8_t result[sdk::call_result_size];
  bool io_failure = false;
  if (same_start() && poll(&__ws_await_create, __ws_create_call, sdk::create_item_result_id, result, &io_failure)) {
    sdk::CreateItemResult_t r;
    std::memcpy(&r, result, sizeof r);
    __steam_callback_t::item_create(r, io_failure);
  }
  // A successful create submits the update at once: it is polled in the
  // same step.
  if (same_start() &&
      poll(&__ws_await_update, __ws_update_call, sdk::submit_item_update_result_id, result, &io_failure)) {
    sdk::SubmitItemUpdateResult_t r;
    std::memcpy(&r, result, sizeof r);
    __steam_callback_t::item_update(r, io_failure);
  }
}

void shutdown_steam() {
  if (!__init) return;
  stop_sdk();  // the scripts are gone: the item's hook is dropped uncalled
}

bool steam() { return __init; }

void steam_set_achievement(const std::string& name) { store_achievement(name, true); }

void steam_clear_achievement(const std::string& name) { store_achievement(name, false); }

bool steam_get_achievement(const std::string& name) {
  if (!__init) return false;
  bool achieved = false;
  if (!__api.SteamAPI_ISteamUserStats_GetAchievement(stats(), name.c_str(), &achieved)) {
    debug::w_log("Could not get Steam achievement '" + name + "'.");
    return false;
  }
  return achieved;
}

// A statistic that Steam refuses is still stored, and the line still says so.
void steam_set_stat(const std::string& name, int32_t value) {
  if (!__init) return;
  if (!__api.SteamAPI_ISteamUserStats_SetStatInt32(stats(), name.c_str(), value)) {
    debug::w_log("Could not set stat '" + name + "' to int " + std::to_string(value));
  }
  __api.SteamAPI_ISteamUserStats_StoreStats(stats());
  debug::log("Setting Steam stat " + name + " to " + std::to_string(value));
}

void steam_set_stat(const std::string& name, float value) {
  if (!__init) return;
  // Steam would store a NaN or an infinity, and every later read of the
  // statistic would hand it back to the game.
  if (!std::isfinite(value)) {
    debug::w_log("Could not set stat '" + name + "' to double " + float_text(value) + ": not a finite number.");
    return;
  }
  if (!__api.SteamAPI_ISteamUserStats_SetStatFloat(stats(), name.c_str(), value)) {
    debug::w_log("Could not set stat '" + name + "' to double " + float_text(value));
  }
  __api.SteamAPI_ISteamUserStats_StoreStats(stats());
  debug::log("Setting Steam stat " + name + " to " + float_text(value));
}

int32_t steam_get_stat_int(const std::string& name) {
  if (!__init) return 0;
  int32_t value = 0;
  if (!__api.SteamAPI_ISteamUserStats_GetStatInt32(stats(), name.c_str(), &value)) {
    debug::w_log("Could not get stat '" + name + "'.");
    return 0;
  }
  return value;
}

float steam_get_stat_float(const std::string& name) {
  if (!__init) return 0;
  float value = 0;
  if (!__api.SteamAPI_ISteamUserStats_GetStatFloat(stats(), name.c_str(), &value)) {
    debug::w_log("Could not get stat '" + name + "'.");
    return 0;
  }
  return value;
}

void steam_detect_overlay(overlay_hook_t hook) { __overlay_detect = hook; }

void ws_new_item(const std::string& title, const std::string& description, const std::string& preview_path,
                 const std::string& content_path, ws_done_t done) {
  if (!__init) return;
  if (__cur) {
    __error = "Cannot process a new item while '" + __cur->title + "' is still uploading.";
    if (done) done(0);
    return;
  }
  __cur = std::make_unique<ws_item_t>(
      ws_item_t{0, title, description, file::absolute_path(preview_path), file::absolute_path(content_path)});
  ++__item_serial;
  __item_done = std::move(done);
  debug::log("Creating new Steam Workshop item...");
  __ws_create_call = __api.SteamAPI_ISteamUGC_CreateItem(ugc(), __app_id, sdk::file_type_community);
  __ws_await_create = true;
}

void ws_update_item(uint64_t id, const std::string& title, const std::string& description,
                    const std::string& preview_path, const std::string& content_path, ws_done_t done) {
  if (!__init) return;
  if (__cur) {
    __error = "Cannot process another item while '" + __cur->title + "' is still uploading.";
    if (done) done(0);
    return;
  }
  __cur = std::make_unique<ws_item_t>(
      ws_item_t{id, title, description, file::absolute_path(preview_path), file::absolute_path(content_path)});
  ++__item_serial;
  __item_done = std::move(done);
  _item_update();
}

void _item_update() {
  if (!__cur) return;
  sdk::ISteamUGC* u = ugc();
  sdk::UGCUpdateHandle_t h = __api.SteamAPI_ISteamUGC_StartItemUpdate(u, __app_id, __cur->id);
  // The setters' results are not examined: Steam reports what it refused in
  // the update's result.
  __api.SteamAPI_ISteamUGC_SetItemTitle(u, h, __cur->title.c_str());
  __api.SteamAPI_ISteamUGC_SetItemDescription(u, h, __cur->desc.c_str());
  __api.SteamAPI_ISteamUGC_SetItemContent(u, h, __cur->content.c_str());
  __api.SteamAPI_ISteamUGC_SetItemPreview(u, h, __cur->preview.c_str());
  __api.SteamAPI_ISteamUGC_SetItemVisibility(u, h, sdk::visibility_public);
  debug::log("Updating Steam Workshop item...");
  __ws_update_call = __api.SteamAPI_ISteamUGC_SubmitItemUpdate(u, h, nullptr);
  __ws_await_update = true;
}

std::string ws_error() {
  if (!__init) return "";
  std::string text = std::move(__error);
  __error.clear();
  return text;
}

bool ws_updating() { return __init && __cur != nullptr; }

bool ws_downloading() {
  if (!__init) return false;
  sdk::ISteamUGC* u = ugc();
  for (sdk::PublishedFileId_t id : subscribed(u)) {
    if (__api.SteamAPI_ISteamUGC_GetItemState(u, id) & sdk::item_state_downloading) return true;
  }
  return false;
}

void ws_on_install(install_hook_t hook) { __on_install = hook; }

std::vector<std::string> ws_subbed_items() {
  std::vector<std::string> folders;
  if (!__init) return folders;
  sdk::ISteamUGC* u = ugc();
  for (sdk::PublishedFileId_t id : subscribed(u)) {
    if (!(__api.SteamAPI_ISteamUGC_GetItemState(u, id) & sdk::item_state_installed)) continue;
    // The text is ended here, whatever the library left in the buffer.
    char folder[256] = {};
    if (!__api.SteamAPI_ISteamUGC_GetItemInstallInfo(u, id, nullptr, folder, sizeof folder, nullptr)) continue;
    folder[sizeof folder - 1] = 0;
    folders.emplace_back(folder, strnlen(folder, sizeof folder - 1));
  }
  return folders;
}

}  // namespace pimlo::steam
