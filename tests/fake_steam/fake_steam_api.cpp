// A stand-in for the Steam client library, for tests only. It exports the
// entry points that the engine's Steam bridge calls, each declared with the
// signature of src/pimlo/steam/steam_sdk.h (a mismatch does not compile), plays the
// scenario in the file named by PIMLO_FAKE_STEAM_SCENARIO, read at every
// start, and appends one line per call to the file named by
// PIMLO_FAKE_STEAM_LOG. It is built into a folder of its own and is found
// only where a test copies it: beside the executable, as libsteam_api.so.
//
// Scenario lines (# starts a comment):
//   init <result>                          start-up result; 1 (failure) when absent
//   achievement <name> <0|1>               a known achievement and its state
//   stat <name> int|float <value>          a known statistic
//   notify <frame> <id> [<first byte>]     queued for the frame-th RunFrame on
//   create <frames> <mode> <code> <id> <legal>   outcome of the next CreateItem
//   update <frames> <mode> <code> <id> <legal>   outcome of the next SubmitItemUpdate
//   item <id> <state> <folder> [noinfo|raw]      a subscribed item
// A call completes once <frames> more RunFrame calls have been made. Modes:
// ok (the record, returned true), io (returned false with the failure flag),
// unfilled (the record written but false returned, no failure flag), fail
// (the call fails before completing). An item's install info is copied as
// the library documents it, or refused (noinfo), or, with raw, poured into
// the whole buffer without an ending zero.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "pimlo/steam/steam_sdk.h"

namespace sdk = pimlo::steam::sdk;

// Every export takes its type from the bridge's declarations. The address
// taken makes a definition of another type a link error (the library links
// with --no-undefined) rather than an overload beside a missing export.
#define FAKE_EXPORT(name)                                                                                 \
  extern "C" __attribute__((visibility("default"))) std::remove_pointer_t<decltype(sdk::api_t::name)> name; \
  __attribute__((used)) static const decltype(sdk::api_t::name) name##_export = &name

// The definitions further down carry neither extern "C" nor a visibility of their own. They take
// both from these declarations, so an entry point defined below needs its line here too.
FAKE_EXPORT(SteamInternal_SteamAPI_Init);
FAKE_EXPORT(SteamAPI_Shutdown);
FAKE_EXPORT(SteamAPI_GetHSteamPipe);
FAKE_EXPORT(SteamAPI_ManualDispatch_Init);
FAKE_EXPORT(SteamAPI_ManualDispatch_RunFrame);
FAKE_EXPORT(SteamAPI_ManualDispatch_GetNextCallback);
FAKE_EXPORT(SteamAPI_ManualDispatch_FreeLastCallback);
FAKE_EXPORT(SteamAPI_ReleaseCurrentThreadMemory);
FAKE_EXPORT(SteamAPI_SteamUserStats_v012);
FAKE_EXPORT(SteamAPI_SteamUGC_v020);
FAKE_EXPORT(SteamAPI_SteamUtils_v010);
FAKE_EXPORT(SteamAPI_SteamFriends_v017);
FAKE_EXPORT(SteamAPI_ISteamUserStats_RequestCurrentStats);
FAKE_EXPORT(SteamAPI_ISteamUserStats_SetAchievement);
FAKE_EXPORT(SteamAPI_ISteamUserStats_ClearAchievement);
FAKE_EXPORT(SteamAPI_ISteamUserStats_GetAchievement);
FAKE_EXPORT(SteamAPI_ISteamUserStats_SetStatInt32);
FAKE_EXPORT(SteamAPI_ISteamUserStats_SetStatFloat);
FAKE_EXPORT(SteamAPI_ISteamUserStats_GetStatInt32);
FAKE_EXPORT(SteamAPI_ISteamUserStats_GetStatFloat);
FAKE_EXPORT(SteamAPI_ISteamUserStats_StoreStats);
FAKE_EXPORT(SteamAPI_ISteamUGC_CreateItem);
FAKE_EXPORT(SteamAPI_ISteamUGC_StartItemUpdate);
FAKE_EXPORT(SteamAPI_ISteamUGC_SetItemTitle);
FAKE_EXPORT(SteamAPI_ISteamUGC_SetItemDescription);
FAKE_EXPORT(SteamAPI_ISteamUGC_SetItemContent);
FAKE_EXPORT(SteamAPI_ISteamUGC_SetItemPreview);
FAKE_EXPORT(SteamAPI_ISteamUGC_SetItemVisibility);
FAKE_EXPORT(SteamAPI_ISteamUGC_SubmitItemUpdate);
FAKE_EXPORT(SteamAPI_ISteamUGC_GetNumSubscribedItems);
FAKE_EXPORT(SteamAPI_ISteamUGC_GetSubscribedItems);
FAKE_EXPORT(SteamAPI_ISteamUGC_GetItemState);
FAKE_EXPORT(SteamAPI_ISteamUGC_GetItemInstallInfo);
FAKE_EXPORT(SteamAPI_ISteamUtils_IsAPICallCompleted);
FAKE_EXPORT(SteamAPI_ISteamUtils_GetAPICallResult);
FAKE_EXPORT(SteamAPI_ISteamFriends_ActivateGameOverlayToWebPage);

namespace {

// GetHSteamPipe hands this out, and the three dispatch calls that take a pipe compare theirs with
// it. A difference is logged as BAD PIPE and the call goes on.
constexpr sdk::HSteamPipe pipe_id = 7;

// The defaults stand for the fields a create or update line leaves off at its end: "create 2"
// completes after two frames with mode ok, code 1, id 0 and legal 0.
struct outcome_t {
  int frames = 0;
  std::string mode = "ok";
  int32_t code = 1;
  uint64_t id = 0;
  int legal = 0;
};

// Kept in calls under its handle until the next start-up, so a completed call can be polled or
// fetched again with the same answer.
struct call_t {
  int32_t kind = 0;  // the record id the call completes with
  int due = 0;       // RunFrame count at which it completes
  bool known = false;  // false: no outcome was scripted, it never completes
  outcome_t outcome;
};

// The frame is a count since the start, not a delay after the previous notification; with 0 it can
// be handed out before the first RunFrame.
struct notice_t {
  int frame = 0;
  int32_t id = 0;
  uint8_t first = 0;
};

// Reading the scenario fills both i and f, but is_int decides which pair of accessors accepts the
// statistic.
struct stat_t {
  bool is_int = true;
  int32_t i = 0;
  float f = 0;
};

struct item_t {
  uint64_t id = 0;
  uint32_t state = 0;
  std::string folder;
  std::string mode;
};

// True only between a start-up that returned 0 and the next Shutdown. note() marks whatever is
// logged outside that span.
bool started = false;
int frame = 0;  // RunFrame calls since the start
// Counts from 1, so 0, which Steam uses for an invalid call, is never issued.
uint64_t next_call = 1;
// Update handles count from 101 and call handles from 1, so during the first hundred calls the log
// shows if one is passed in place of the other.
uint64_t next_update = 101;
std::map<uint64_t, call_t> calls;
// Each is used up from the front, one outcome per call, in the order of the scenario lines.
std::deque<outcome_t> creates, updates;
std::deque<notice_t> notices;
bool holding = false;  // a notification was handed out and not yet freed
// The one buffer behind every notification. The message points into it, so its content holds only
// until FreeLastCallback.
uint8_t payload[16];
std::map<std::string, bool> achievements;
std::map<std::string, stat_t> stats;
std::vector<item_t> items;

// Interface objects: their addresses are the self pointers to check.
char user_stats, ugc, utils, friends;

// Opens, appends and closes for each line, so earlier lines are already in the file if the process
// dies later. Without the variable nothing is logged, and text beyond 2047 characters is cut. The
// UNSTARTED prefix follows the value of started at this moment, which is why Init and Shutdown
// order their own note around changing it.
void note(const char* format, ...) {
  const char* path = std::getenv("PIMLO_FAKE_STEAM_LOG");
  if (!path) return;
  char line[2048];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, "%s%s\n", started ? "" : "UNSTARTED ", line);
    std::fclose(f);
  }
}

// Only logs the mismatch; the calling entry point still answers as usual, so a test finds the
// mistake in the log and not in a return value.
void check_self(const void* self, const void* expected, const char* what) {
  if (self != expected) note("BAD SELF for %s", what);
}

// Drops all tables, queues and handles of the previous run before reading, so a restart in the
// same process begins from the scenario alone. If no file can be opened, the loop reads nothing,
// everything stays empty and 1 is returned. The frame count, holding and started are reset by the
// caller.
int read_scenario() {
  creates.clear();
  updates.clear();
  notices.clear();
  achievements.clear();
  stats.clear();
  items.clear();
  calls.clear();
  next_call = 1;
  next_update = 101;
  int result = 1;
  const char* path = std::getenv("PIMLO_FAKE_STEAM_SCENARIO");
  std::ifstream in(path ? path : "");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    std::string word;
    // Blank lines are skipped, and a comment is recognised by the first word of the line. A line
    // whose first word matches no branch below is ignored without a report.
    if (!(s >> word) || word[0] == '#') continue;
    if (word == "init") {
      s >> result;
    } else if (word == "achievement") {
      // Read with >>, so a name ends at the first space and cannot contain one.
      std::string name;
      int on = 0;
      s >> name >> on;
      achievements[name] = on != 0;
    } else if (word == "stat") {
      std::string name, type;
      double v = 0;
      // Reading a double serves both types. "stat kills int 7.9" stores 7 in i and 7.9 in f, and
      // only i can be reached because is_int is true. A type word other than int makes a float
      // statistic.
      s >> name >> type >> v;
      stat_t st;
      st.is_int = type == "int";
      st.i = int32_t(v);
      st.f = float(v);
      stats[name] = st;
    } else if (word == "notify") {
      notice_t n;
      // Read as an int because >> into a uint8_t takes a single character: "65" would give the
      // code of '6', 54, and not 65.
      int first = 0;
      s >> n.frame >> n.id >> first;
      n.first = uint8_t(first);
      notices.push_back(n);
    } else if (word == "create" || word == "update") {
      outcome_t o;
      s >> o.frames >> o.mode >> o.code >> o.id >> o.legal;
      (word == "create" ? creates : updates).push_back(o);
    } else if (word == "item") {
      item_t it;
      s >> it.id >> it.state >> it.folder >> it.mode;
      items.push_back(it);
    }
  }
  return result;
}

// Takes the next scripted outcome and fixes the frame at which the call completes. Issued at frame
// 5 with frames 2, it is due at 7: pending at 6, completed at 7. With frames 0 it is complete at
// once. With an empty queue a valid handle is still returned, but its call stays pending for good.
sdk::SteamAPICall_t issue(std::deque<outcome_t>& queue, int32_t kind) {
  call_t c;
  c.kind = kind;
  if (!queue.empty()) {
    c.known = true;
    c.outcome = queue.front();
    c.due = frame + c.outcome.frames;
    queue.pop_front();
  }
  uint64_t h = next_call++;
  calls[h] = c;
  return h;
}

}  // namespace

int32_t SteamInternal_SteamAPI_Init(const char* versions, char* error_text) {
  std::string list;
  // The versions come as zero-terminated strings laid end to end and closed by an empty one. Each
  // step skips a string and its zero, so "A\0B\0\0" is logged as "A,B"; a null pointer gives an
  // empty list.
  for (const char* v = versions; v && *v; v += std::strlen(v) + 1) list += (list.empty() ? "" : ",") + std::string(v);
  int result = read_scenario();
  // Set before the note, so a successful start is logged plainly and a failed one carries the
  // UNSTARTED mark.
  started = result == 0;
  frame = 0;
  holding = false;
  note("Init(%s, %s) -> %d", list.c_str(), error_text ? "buffer" : "null", result);
  return result;
}

void SteamAPI_Shutdown() {
  // Logged before started is cleared, so a shutdown in its proper place has no mark while a second
  // one does. The tables keep their content until the next start.
  note("Shutdown");
  started = false;
}

sdk::HSteamPipe SteamAPI_GetHSteamPipe() { return pipe_id; }

void SteamAPI_ManualDispatch_Init() { note("ManualDispatch_Init"); }

void SteamAPI_ManualDispatch_RunFrame(sdk::HSteamPipe pipe) {
  // The only place where time advances. Call completion and notification delivery are both
  // measured by this count, so without RunFrame nothing that waits for a later frame arrives.
  ++frame;
  note("RunFrame%s", pipe == pipe_id ? "" : " BAD PIPE");
}

// Hands out at most one notification per call, so the caller repeats it, freeing each in between,
// until it returns false. Asking again while one is held is logged but still answered.
bool SteamAPI_ManualDispatch_GetNextCallback(sdk::HSteamPipe pipe, sdk::CallbackMsg_t* message) {
  if (pipe != pipe_id) note("BAD PIPE");
  if (holding) note("PROTOCOL: next notification asked before the last was freed");
  // Only the front is examined, so file order matters: a line for frame 5 placed before one for
  // frame 2 holds the latter back until frame 5.
  if (notices.empty() || notices.front().frame > frame) {
    note("GetNextCallback -> none");
    return false;
  }
  notice_t n = notices.front();
  notices.pop_front();
  // Clears what the last notification or its release left behind, so the bytes after the first
  // read as zero.
  std::memset(payload, 0, sizeof payload);
  payload[0] = n.first;
  message->user = 1;
  message->id = n.id;
  // A pointer to the shared buffer, not a copy: the receiver must take what it needs before
  // freeing.
  message->param = payload;
  message->size = int32_t(sizeof payload);
  holding = true;
  note("GetNextCallback -> %d", n.id);
  return true;
}

void SteamAPI_ManualDispatch_FreeLastCallback(sdk::HSteamPipe pipe) {
  if (pipe != pipe_id) note("BAD PIPE");
  // Also only logged; the buffer is overwritten either way.
  if (!holding) note("PROTOCOL: freed with no notification held");
  // What the bridge may still read from it is gone now.
  std::memset(payload, 0xEE, sizeof payload);
  holding = false;
  note("FreeLastCallback");
}

void SteamAPI_ReleaseCurrentThreadMemory() { note("ReleaseCurrentThreadMemory"); }

// The interface pointers are addresses of one-byte objects, only compared in check_self and never
// read through. Each object has its own address, so passing one interface to another's function is
// noticed.
sdk::ISteamUserStats* SteamAPI_SteamUserStats_v012() { return reinterpret_cast<sdk::ISteamUserStats*>(&user_stats); }
sdk::ISteamUGC* SteamAPI_SteamUGC_v020() { return reinterpret_cast<sdk::ISteamUGC*>(&ugc); }
sdk::ISteamUtils* SteamAPI_SteamUtils_v010() { return reinterpret_cast<sdk::ISteamUtils*>(&utils); }
sdk::ISteamFriends* SteamAPI_SteamFriends_v017() { return reinterpret_cast<sdk::ISteamFriends*>(&friends); }

bool SteamAPI_ISteamUserStats_RequestCurrentStats(sdk::ISteamUserStats* self) {
  check_self(self, &user_stats, "RequestCurrentStats");
  note("RequestCurrentStats");
  return true;
}

namespace {
// Uses find and not [], so an unknown name is refused and does not become a known achievement. The
// new state is visible to GetAchievement at once, without StoreStats.
bool set_achievement(const char* what, sdk::ISteamUserStats* self, const char* name, bool on) {
  check_self(self, &user_stats, what);
  auto it = achievements.find(name);
  bool ok = it != achievements.end();
  if (ok) it->second = on;
  note("%s('%s') -> %d", what, name, ok);
  return ok;
}
}  // namespace

bool SteamAPI_ISteamUserStats_SetAchievement(sdk::ISteamUserStats* self, const char* name) {
  return set_achievement("SetAchievement", self, name, true);
}

bool SteamAPI_ISteamUserStats_ClearAchievement(sdk::ISteamUserStats* self, const char* name) {
  return set_achievement("ClearAchievement", self, name, false);
}

bool SteamAPI_ISteamUserStats_GetAchievement(sdk::ISteamUserStats* self, const char* name, bool* achieved) {
  check_self(self, &user_stats, "GetAchievement");
  auto it = achievements.find(name);
  bool ok = it != achievements.end();
  // For an unknown name the caller's variable is left as it was; only the return value tells.
  if (ok) *achieved = it->second;
  note("GetAchievement('%s') -> %d", name, ok);
  return ok;
}

bool SteamAPI_ISteamUserStats_SetStatInt32(sdk::ISteamUserStats* self, const char* name, int32_t value) {
  check_self(self, &user_stats, "SetStatInt32");
  auto it = stats.find(name);
  // The name must be known and of the matching type. Setting an integer on a float statistic
  // returns false and changes nothing; the other three accessors apply the same rule.
  bool ok = it != stats.end() && it->second.is_int;
  if (ok) it->second.i = value;
  note("SetStatInt32('%s', %d) -> %d", name, value, ok);
  return ok;
}

bool SteamAPI_ISteamUserStats_SetStatFloat(sdk::ISteamUserStats* self, const char* name, float value) {
  check_self(self, &user_stats, "SetStatFloat");
  auto it = stats.find(name);
  bool ok = it != stats.end() && !it->second.is_int;
  if (ok) it->second.f = value;
  // Nine significant digits are enough to tell any two floats apart, so 0.1f appears as
  // 0.100000001.
  note("SetStatFloat('%s', %.9g) -> %d", name, double(value), ok);
  return ok;
}

bool SteamAPI_ISteamUserStats_GetStatInt32(sdk::ISteamUserStats* self, const char* name, int32_t* value) {
  check_self(self, &user_stats, "GetStatInt32");
  auto it = stats.find(name);
  bool ok = it != stats.end() && it->second.is_int;
  if (ok) *value = it->second.i;
  note("GetStatInt32('%s') -> %d", name, ok);
  return ok;
}

bool SteamAPI_ISteamUserStats_GetStatFloat(sdk::ISteamUserStats* self, const char* name, float* value) {
  check_self(self, &user_stats, "GetStatFloat");
  auto it = stats.find(name);
  bool ok = it != stats.end() && !it->second.is_int;
  if (ok) *value = it->second.f;
  note("GetStatFloat('%s') -> %d", name, ok);
  return ok;
}

// Nothing is written out: values set during a run last until the next start reads the scenario
// again.
bool SteamAPI_ISteamUserStats_StoreStats(sdk::ISteamUserStats* self) {
  check_self(self, &user_stats, "StoreStats");
  note("StoreStats");
  return true;
}

sdk::SteamAPICall_t SteamAPI_ISteamUGC_CreateItem(sdk::ISteamUGC* self, sdk::AppId_t app, int32_t file_type) {
  check_self(self, &ugc, "CreateItem");
  // The record id is kept with the call, and GetAPICallResult later demands the same id.
  sdk::SteamAPICall_t h = issue(creates, sdk::create_item_result_id);
  note("CreateItem(%u, %d) -> %llu", app, file_type, (unsigned long long)h);
  return h;
}

sdk::UGCUpdateHandle_t SteamAPI_ISteamUGC_StartItemUpdate(sdk::ISteamUGC* self, sdk::AppId_t app,
                                                          sdk::PublishedFileId_t id) {
  check_self(self, &ugc, "StartItemUpdate");
  // The handle is not recorded anywhere. The setters and SubmitItemUpdate accept whatever handle
  // they get and log it, so tests check the pairing in the log.
  uint64_t h = next_update++;
  note("StartItemUpdate(%u, %llu) -> %llu", app, (unsigned long long)id, (unsigned long long)h);
  return h;
}

namespace {
// Shared by the four text setters. The text is only logged, with a null pointer spelled out
// because printing null through %s is undefined.
bool set_text(const char* what, sdk::ISteamUGC* self, sdk::UGCUpdateHandle_t h, const char* text) {
  check_self(self, &ugc, what);
  note("%s(%llu, '%s')", what, (unsigned long long)h, text ? text : "(null)");
  return true;
}
}  // namespace

bool SteamAPI_ISteamUGC_SetItemTitle(sdk::ISteamUGC* self, sdk::UGCUpdateHandle_t h, const char* title) {
  return set_text("SetItemTitle", self, h, title);
}
bool SteamAPI_ISteamUGC_SetItemDescription(sdk::ISteamUGC* self, sdk::UGCUpdateHandle_t h, const char* description) {
  return set_text("SetItemDescription", self, h, description);
}
bool SteamAPI_ISteamUGC_SetItemContent(sdk::ISteamUGC* self, sdk::UGCUpdateHandle_t h, const char* folder) {
  return set_text("SetItemContent", self, h, folder);
}
bool SteamAPI_ISteamUGC_SetItemPreview(sdk::ISteamUGC* self, sdk::UGCUpdateHandle_t h, const char* file) {
  return set_text("SetItemPreview", self, h, file);
}

bool SteamAPI_ISteamUGC_SetItemVisibility(sdk::ISteamUGC* self, sdk::UGCUpdateHandle_t h, int32_t visibility) {
  check_self(self, &ugc, "SetItemVisibility");
  note("SetItemVisibility(%llu, %d)", (unsigned long long)h, visibility);
  return true;
}

sdk::SteamAPICall_t SteamAPI_ISteamUGC_SubmitItemUpdate(sdk::ISteamUGC* self, sdk::UGCUpdateHandle_t h,
                                                        const char* change_note) {
  check_self(self, &ugc, "SubmitItemUpdate");
  // The outcome comes from the next update line of the scenario, whatever the handle or the fields
  // set before.
  sdk::SteamAPICall_t call = issue(updates, sdk::submit_item_update_result_id);
  note("SubmitItemUpdate(%llu, %s) -> %llu", (unsigned long long)h, change_note ? change_note : "null",
       (unsigned long long)call);
  return call;
}

uint32_t SteamAPI_ISteamUGC_GetNumSubscribedItems(sdk::ISteamUGC* self) {
  check_self(self, &ugc, "GetNumSubscribedItems");
  note("GetNumSubscribedItems -> %zu", items.size());
  return uint32_t(items.size());
}

uint32_t SteamAPI_ISteamUGC_GetSubscribedItems(sdk::ISteamUGC* self, sdk::PublishedFileId_t* ids, uint32_t room) {
  check_self(self, &ugc, "GetSubscribedItems");
  // With less room than items, the first ones in scenario order are given: three items and room
  // for 2 write two ids and return 2.
  uint32_t n = std::min<uint32_t>(room, uint32_t(items.size()));
  for (uint32_t k = 0; k < n; ++k) ids[k] = items[k].id;
  note("GetSubscribedItems(%u) -> %u", room, n);
  return n;
}

uint32_t SteamAPI_ISteamUGC_GetItemState(sdk::ISteamUGC* self, sdk::PublishedFileId_t id) {
  check_self(self, &ugc, "GetItemState");
  // An id that is not subscribed reports 0. If the scenario lists an id twice, the later line
  // wins, here and in GetItemInstallInfo.
  uint32_t state = 0;
  for (const item_t& it : items) {
    if (it.id == id) state = it.state;
  }
  note("GetItemState(%llu) -> %u", (unsigned long long)id, state);
  return state;
}

bool SteamAPI_ISteamUGC_GetItemInstallInfo(sdk::ISteamUGC* self, sdk::PublishedFileId_t id, uint64_t* size,
                                           char* folder, uint32_t room, uint32_t* time_stamp) {
  check_self(self, &ugc, "GetItemInstallInfo");
  const item_t* found = nullptr;
  for (const item_t& it : items) {
    if (it.id == id) found = &it;
  }
  // Requiring room keeps room - 1 below from wrapping: it is unsigned, so 0 - 1 would become
  // 4294967295. On refusal no output is written.
  bool ok = found && found->mode != "noinfo" && room > 0;
  if (ok) {
    if (found->mode == "raw") {
      // Every byte of the buffer ends up non-zero filler or folder text: "/a" with room 8 gives
      // "/axxxxxx". A reader that relies on a terminator runs past the end.
      std::memset(folder, 'x', room);
      std::memcpy(folder, found->folder.data(), std::min<size_t>(room, found->folder.size()));
    } else {
      // One byte is reserved for the zero, so a longer folder is cut: "/mods" with room 4 becomes
      // "/mo" and the zero.
      size_t n = std::min<size_t>(room - 1, found->folder.size());
      std::memcpy(folder, found->folder.data(), n);
      folder[n] = 0;
    }
    // Both are optional outputs; the log line tells whether the caller passed them.
    if (size) *size = 1;
    if (time_stamp) *time_stamp = 1;
  }
  note("GetItemInstallInfo(%llu, %s, %u, %s) -> %d", (unsigned long long)id, size ? "size" : "null", room,
      time_stamp ? "time" : "null", ok);
  return ok;
}

// Polling changes nothing, so the same frame gives the same answer. True means a result can be
// fetched; a call in mode fail returns false and raises *failed instead, so the caller must look
// at both to stop waiting.
bool SteamAPI_ISteamUtils_IsAPICallCompleted(sdk::ISteamUtils* self, sdk::SteamAPICall_t call, bool* failed) {
  check_self(self, &utils, "IsAPICallCompleted");
  *failed = false;
  auto it = calls.find(call);
  const char* state = "pending";
  bool done = false;
  // A handle never issued, or issued before the last start, is logged as unknown but looks to the
  // caller like a pending call.
  if (it == calls.end()) {
    state = "unknown";
  } else if (it->second.known && frame >= it->second.due) {
    if (it->second.outcome.mode == "fail") {
      *failed = true;
      state = "failed";
    } else {
      done = true;
      state = "completed";
    }
  }
  note("IsAPICallCompleted(%llu) -> %s", (unsigned long long)call, state);
  return done;
}

bool SteamAPI_ISteamUtils_GetAPICallResult(sdk::ISteamUtils* self, sdk::SteamAPICall_t call, void* result,
                                           int32_t size, int32_t expected_id, bool* failed) {
  check_self(self, &utils, "GetAPICallResult");
  *failed = false;
  auto it = calls.find(call);
  // The handle must have a scripted outcome, and both the size and the record id must be those of
  // the call. Otherwise the result buffer is not touched and the log says BAD REQUEST.
  bool valid = it != calls.end() && it->second.known && size == sdk::call_result_size &&
               expected_id == it->second.kind;
  const std::string mode = valid ? it->second.outcome.mode : "";
  bool ok = false;
  if (valid && mode != "io") {
    const outcome_t& o = it->second.outcome;
    // Zeroed at full size, so the bytes after the shorter structure are defined when the whole
    // record is copied out. The size check above guarantees that the caller declared exactly this
    // much room.
    uint8_t record[sdk::call_result_size] = {};
    if (expected_id == sdk::create_item_result_id) {
      sdk::CreateItemResult_t r{o.code, o.id, uint8_t(o.legal)};
      std::memcpy(record, &r, sizeof r);
    } else {
      // The update record has the legal flag before the id, the create record after it, so the
      // order of the initialisers differs from the branch above.
      sdk::SubmitItemUpdateResult_t r{o.code, uint8_t(o.legal), o.id};
      std::memcpy(record, &r, sizeof r);
    }
    std::memcpy(result, record, sizeof record);
    // The record has been written by now in every mode but io. In mode unfilled the caller
    // therefore gets false with a filled buffer and *failed still false.
    ok = mode == "ok";
  }
  if (valid && mode == "io") *failed = true;
  note("GetAPICallResult(%llu, %d, %d) -> %d%s%s", (unsigned long long)call, size, expected_id, ok,
      *failed ? " io failure" : "", valid ? "" : " BAD REQUEST");
  return ok;
}

// No page is opened; the address and the mode appear only in the log.
void SteamAPI_ISteamFriends_ActivateGameOverlayToWebPage(sdk::ISteamFriends* self, const char* url, int32_t mode) {
  check_self(self, &friends, "ActivateGameOverlayToWebPage");
  note("ActivateGameOverlayToWebPage('%s', %d)", url, mode);
}
