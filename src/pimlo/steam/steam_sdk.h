// The few declarations of the Steamworks client library that the Steam bridge
// uses, written from the library's published flat interface: its handle
// types, the records the bridge reads, and the signature of every exported
// function it calls, under the exported name. The library is loaded at run
// time by steam.cpp; the test double in tests/fake_steam exports the same
// names and is compiled against these signatures.
#pragma once
#include <cstddef>
#include <cstdint>

namespace pimlo::steam::sdk {

using HSteamPipe = int32_t;
using HSteamUser = int32_t;
using AppId_t = uint32_t;
using SteamAPICall_t = uint64_t;
using PublishedFileId_t = uint64_t;
using UGCUpdateHandle_t = uint64_t;

// Interfaces are opaque: only the flat functions of their own version reach
// them (each flat function is compiled for the interface version whose
// accessor the same library exports).
struct ISteamUserStats;
struct ISteamUGC;
struct ISteamUtils;
struct ISteamFriends;

// The interface versions the bridge is written for, as the start-up call
// checks them: one list, each name ended by a zero byte, the list by an
// empty name. The library at hand has no accessor for the Workshop
// interface's version 018, so the bridge uses its version 020, whose calls
// used here keep the same signatures.
constexpr char interface_versions[] =
    "STEAMUSERSTATS_INTERFACE_VERSION012\0"
    "STEAMUGC_INTERFACE_VERSION020\0"
    "SteamUtils010\0"
    "SteamFriends017\0";

// Callback ids.
constexpr int32_t game_overlay_activated_id = 331;
constexpr int32_t call_completed_id = 703;
constexpr int32_t create_item_result_id = 3403;
constexpr int32_t submit_item_update_result_id = 3404;
constexpr int32_t item_installed_id = 3405;

constexpr int32_t result_ok = 1;          // the library's success result code
constexpr int32_t file_type_community = 0;
constexpr int32_t visibility_public = 0;
constexpr int32_t overlay_mode_default = 0;
constexpr uint32_t item_state_installed = 4;
constexpr uint32_t item_state_downloading = 16;

// On Linux the library packs its callback records to 4 bytes.
#pragma pack(push, 4)

// One pending notification, as manual dispatch hands it out.
struct CallbackMsg_t {
  HSteamUser user;
  int32_t id;         // callback id
  uint8_t* param;     // the record; valid until the notification is freed
  int32_t size;       // its size in bytes
};

// Only its first byte is read; the record is longer.
struct GameOverlayActivated_t {
  uint8_t active;  // non-zero: the overlay opened
};

// Flags are read as bytes: whatever a library leaves in them, non-zero is set.
struct CreateItemResult_t {
  int32_t result;
  PublishedFileId_t file_id;
  uint8_t legal;  // the user must accept the Workshop legal agreement
};

struct SubmitItemUpdateResult_t {
  int32_t result;
  uint8_t legal;
  PublishedFileId_t file_id;
};

#pragma pack(pop)

static_assert(sizeof(CallbackMsg_t) == 20, "CallbackMsg_t layout");
static_assert(offsetof(CallbackMsg_t, id) == 4 && offsetof(CallbackMsg_t, param) == 8 &&
                  offsetof(CallbackMsg_t, size) == 16,
              "CallbackMsg_t layout");
static_assert(sizeof(CreateItemResult_t) == 16, "CreateItemResult_t layout");
static_assert(offsetof(CreateItemResult_t, result) == 0 && offsetof(CreateItemResult_t, file_id) == 4 &&
                  offsetof(CreateItemResult_t, legal) == 12,
              "CreateItemResult_t layout");
static_assert(sizeof(SubmitItemUpdateResult_t) == 16, "SubmitItemUpdateResult_t layout");
static_assert(offsetof(SubmitItemUpdateResult_t, result) == 0 && offsetof(SubmitItemUpdateResult_t, legal) == 4 &&
                  offsetof(SubmitItemUpdateResult_t, file_id) == 8,
              "SubmitItemUpdateResult_t layout");
// Call results travel in a buffer of this size.
constexpr int32_t call_result_size = 16;

// The exported functions the bridge calls, by their exported names. Result
// codes and enumerations travel as 32-bit integers, as the library's own
// enumerations do.
struct api_t {
  // Start-up: 0 on success. The second argument is room for 1024 characters
  // of error text, or null.
  int32_t (*SteamInternal_SteamAPI_Init)(const char* versions, char* error_text);
  void (*SteamAPI_Shutdown)();
  HSteamPipe (*SteamAPI_GetHSteamPipe)();
  void (*SteamAPI_ManualDispatch_Init)();
  void (*SteamAPI_ManualDispatch_RunFrame)(HSteamPipe pipe);
  bool (*SteamAPI_ManualDispatch_GetNextCallback)(HSteamPipe pipe, CallbackMsg_t* message);
  void (*SteamAPI_ManualDispatch_FreeLastCallback)(HSteamPipe pipe);
  void (*SteamAPI_ReleaseCurrentThreadMemory)();

  // Accessors of the interfaces, at the versions above.
  ISteamUserStats* (*SteamAPI_SteamUserStats_v012)();
  ISteamUGC* (*SteamAPI_SteamUGC_v020)();
  ISteamUtils* (*SteamAPI_SteamUtils_v010)();
  ISteamFriends* (*SteamAPI_SteamFriends_v017)();

  bool (*SteamAPI_ISteamUserStats_RequestCurrentStats)(ISteamUserStats* self);
  bool (*SteamAPI_ISteamUserStats_SetAchievement)(ISteamUserStats* self, const char* name);
  bool (*SteamAPI_ISteamUserStats_ClearAchievement)(ISteamUserStats* self, const char* name);
  bool (*SteamAPI_ISteamUserStats_GetAchievement)(ISteamUserStats* self, const char* name, bool* achieved);
  bool (*SteamAPI_ISteamUserStats_SetStatInt32)(ISteamUserStats* self, const char* name, int32_t value);
  bool (*SteamAPI_ISteamUserStats_SetStatFloat)(ISteamUserStats* self, const char* name, float value);
  bool (*SteamAPI_ISteamUserStats_GetStatInt32)(ISteamUserStats* self, const char* name, int32_t* value);
  bool (*SteamAPI_ISteamUserStats_GetStatFloat)(ISteamUserStats* self, const char* name, float* value);
  bool (*SteamAPI_ISteamUserStats_StoreStats)(ISteamUserStats* self);

  SteamAPICall_t (*SteamAPI_ISteamUGC_CreateItem)(ISteamUGC* self, AppId_t app, int32_t file_type);
  UGCUpdateHandle_t (*SteamAPI_ISteamUGC_StartItemUpdate)(ISteamUGC* self, AppId_t app, PublishedFileId_t id);
  bool (*SteamAPI_ISteamUGC_SetItemTitle)(ISteamUGC* self, UGCUpdateHandle_t h, const char* title);
  bool (*SteamAPI_ISteamUGC_SetItemDescription)(ISteamUGC* self, UGCUpdateHandle_t h, const char* description);
  bool (*SteamAPI_ISteamUGC_SetItemContent)(ISteamUGC* self, UGCUpdateHandle_t h, const char* folder);
  bool (*SteamAPI_ISteamUGC_SetItemPreview)(ISteamUGC* self, UGCUpdateHandle_t h, const char* file);
  bool (*SteamAPI_ISteamUGC_SetItemVisibility)(ISteamUGC* self, UGCUpdateHandle_t h, int32_t visibility);
  SteamAPICall_t (*SteamAPI_ISteamUGC_SubmitItemUpdate)(ISteamUGC* self, UGCUpdateHandle_t h, const char* note);
  uint32_t (*SteamAPI_ISteamUGC_GetNumSubscribedItems)(ISteamUGC* self);
  uint32_t (*SteamAPI_ISteamUGC_GetSubscribedItems)(ISteamUGC* self, PublishedFileId_t* ids, uint32_t room);
  uint32_t (*SteamAPI_ISteamUGC_GetItemState)(ISteamUGC* self, PublishedFileId_t id);
  // Folder text into `folder`, of room `room`; the size and time outputs may
  // be null.
  bool (*SteamAPI_ISteamUGC_GetItemInstallInfo)(ISteamUGC* self, PublishedFileId_t id, uint64_t* size, char* folder,
                                                uint32_t room, uint32_t* time_stamp);

  bool (*SteamAPI_ISteamUtils_IsAPICallCompleted)(ISteamUtils* self, SteamAPICall_t call, bool* failed);
  bool (*SteamAPI_ISteamUtils_GetAPICallResult)(ISteamUtils* self, SteamAPICall_t call, void* result, int32_t size,
                                                 int32_t expected_id, bool* failed);

  void (*SteamAPI_ISteamFriends_ActivateGameOverlayToWebPage)(ISteamFriends* self, const char* url, int32_t mode);
};

}  // namespace pimlo::steam::sdk
