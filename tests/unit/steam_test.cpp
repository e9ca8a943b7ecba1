// Steam bridge and its script functions, run against the test double of the
// client library (tests/fake_steam), which plays a scenario and logs every
// call it receives; and the loader against the real client library fixture.
// The engine headers come first: the test framework defines an assert macro.
#include "pimlo/base/debug.h"
#include "pimlo/file/file.h"
#include "pimlo/steam/steam.h"
#include "pimlo/lua/lua.h"
#include "pimlo/lua/lua_lib.h"
#include "pimlo/lua/lua_testing.h"
#include "pimlo/file/file_testing.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "script_util.h"
#include "testutil.h"

namespace {

using namespace pimlo;
using lines_t = std::vector<std::string>;
using testutil::run;

const std::string legal = std::string("ActivateGameOverlayToWebPage('") + steam::legal_page + "', 0)";

std::string folder_of(const std::string& file) { return std::filesystem::path(file).parent_path().string() + "/"; }

class SteamBridge : public ::testing::Test {
 protected:
  void SetUp() override {
    file::__load_path = folder_of(PIMLO_FAKE_STEAM);
    file::__path = tmp.path;
    setenv("PIMLO_FAKE_STEAM_SCENARIO", (tmp.path + "scenario.txt").c_str(), 1);
    setenv("PIMLO_FAKE_STEAM_LOG", (tmp.path + "calls.txt").c_str(), 1);
  }
  void TearDown() override {
    steam::shutdown_steam();
    steam::steam_detect_overlay(nullptr);
    steam::ws_on_install(nullptr);
    unsetenv("PIMLO_FAKE_STEAM_SCENARIO");
    unsetenv("PIMLO_FAKE_STEAM_LOG");
  }
  // Starts Steam on a scenario whose start succeeds; the start's calls and
  // lines, and any error text left by an earlier test, are taken.
  void start(const std::string& scenario) {
    testutil::write_file(tmp.path + "scenario.txt", "init 0\n" + scenario);
    ASSERT_TRUE(steam::init_steam(480));
    steam::ws_error();
    calls();
    cap.take();
  }
  // The library calls since the last look.
  lines_t calls() {
    std::string path = tmp.path + "calls.txt";
    std::string text = std::filesystem::exists(path) ? testutil::read_file(path) : "";
    testutil::write_file(path, "");
    lines_t out;
    size_t at = 0;
    while (at < text.size()) {
      size_t end = text.find('\n', at);
      out.push_back(text.substr(at, end - at));
      at = end + 1;
    }
    return out;
  }
  testutil::tempdir_t tmp;
  testutil::capture_t cap;
  testutil::paths_t paths;
};

// What a completion hook saw: the id, and whether the item was still in
// progress inside the hook.
struct done_log_t {
  std::vector<std::pair<uint64_t, bool>> seen;
  steam::ws_done_t hook() {
    return [this](uint64_t id) { seen.push_back({id, steam::ws_updating()}); };
  }
};

TEST_F(SteamBridge, NothingReachesTheLibraryUnlessStarted) {
  testutil::write_file(tmp.path + "scenario.txt", "init 1\nachievement A 1\nitem 1 4 /x\ncreate 0 ok 1 5 0\n");
  EXPECT_FALSE(steam::init_steam(480));
  EXPECT_EQ(cap.take(), lines_t{" !! Could not initialize Steam API."});
  EXPECT_EQ(calls(), lines_t{"UNSTARTED Init(STEAMUSERSTATS_INTERFACE_VERSION012,STEAMUGC_INTERFACE_VERSION020,"
                             "SteamUtils010,SteamFriends017, null) -> 1"});
  done_log_t done;
  steam::ws_new_item("t", "d", "p", "c", done.hook());
  steam::ws_update_item(5, "t", "d", "p", "c", done.hook());
  steam::update_steam();
  steam::steam_set_achievement("A");
  steam::steam_set_stat("S", 1);
  steam::steam_set_stat("S", 1.0f);
  EXPECT_FALSE(steam::steam());
  EXPECT_FALSE(steam::steam_get_achievement("A"));
  EXPECT_EQ(steam::steam_get_stat_int("S"), 0);
  EXPECT_EQ(steam::steam_get_stat_float("S"), 0.0f);
  EXPECT_EQ(steam::ws_error(), "");
  EXPECT_FALSE(steam::ws_updating());
  EXPECT_FALSE(steam::ws_downloading());
  EXPECT_TRUE(steam::ws_subbed_items().empty());
  steam::shutdown_steam();
  EXPECT_TRUE(done.seen.empty());
  EXPECT_EQ(calls(), lines_t{});
  EXPECT_EQ(cap.take(), lines_t{});
}

// A start while started stops the running SDK first: a failed one leaves
// nothing running and no item behind; a good one drops the overlay hook but
// keeps the item-installed hook.
TEST_F(SteamBridge, SecondStartStopsTheFirst) {
  static int overlays, installs;
  overlays = installs = 0;
  start("notify 1 331 1\nnotify 1 3405\n");
  steam::steam_detect_overlay([](bool) { ++overlays; });
  steam::ws_on_install([] { ++installs; });
  done_log_t done;
  steam::ws_new_item("A", "", "", "", done.hook());
  calls();
  cap.take();
  testutil::write_file(tmp.path + "scenario.txt", "init 1\n");
  EXPECT_FALSE(steam::init_steam(480));
  EXPECT_EQ(done.seen, (std::vector<std::pair<uint64_t, bool>>{{0, false}}));
  EXPECT_EQ(cap.take(), (lines_t{"  . Steam API shut down.", " !! Could not initialize Steam API."}));
  lines_t c = calls();
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(c[0], "Shutdown");
  EXPECT_FALSE(steam::steam());
  EXPECT_FALSE(steam::ws_updating());
  steam::shutdown_steam();
  EXPECT_EQ(calls(), lines_t{});

  start("notify 1 331 1\nnotify 1 3405\n");
  steam::steam_detect_overlay([](bool) { ++overlays; });
  testutil::write_file(tmp.path + "scenario.txt", "init 0\nnotify 1 331 1\nnotify 1 3405\n");
  ASSERT_TRUE(steam::init_steam(480));
  steam::update_steam();
  EXPECT_EQ(overlays, 0);
  EXPECT_EQ(installs, 1);
}

// Each Workshop outcome: the lines, the calls after the result was fetched,
// the hook's id and whether the item was still in progress inside it, and
// the error text that ws_error then gives once.
TEST_F(SteamBridge, WorkshopResults) {
  const std::string ugc_lock = "Failed to aquire UGC Lock.";
  const std::string taken = "The user already has a Steam Workshop item with that name.";
  struct case_t {
    const char* outcome;  // a create or update line of the scenario
    lines_t lines;
    lines_t after;        // calls after GetAPICallResult
    uint64_t id;
    bool in_progress;     // ws_updating() inside the hook
    std::string error;
  } cases[] = {
      {"create 0 ok 14 0 0", {" !! " + taken}, {"ReleaseCurrentThreadMemory"}, 0, false, taken},
      {"create 0 ok 15 0 1",
       {" !! There was a problem trying to save the title and description. Access was denied."},
       {legal, "ReleaseCurrentThreadMemory"}, 0, false,
       "There was a problem trying to save the title and description. Access was denied."},
      {"create 0 ok 44 0 0",
       {" !! Due to a recent password or email change, the user is not allowed to upload new content. Usually this "
        "restriction will expire in 5 days, but can last up to 30 days if the account has been inactive recently."},
       {"ReleaseCurrentThreadMemory"}, 0, false,
       "Due to a recent password or email change, the user is not allowed to upload new content. Usually this "
       "restriction will expire in 5 days, but can last up to 30 days if the account has been inactive recently."},
      // A code outside the table keeps the (emptied) text: an empty warning.
      {"create 0 ok 99 0 0", {" !! "}, {"ReleaseCurrentThreadMemory"}, 0, false, ""},
      {"create 0 io 1 5 0", {}, {}, 0, true, "IO Failure."},
      // A record the library reports unfilled is never read as a success.
      {"create 0 unfilled 1 5 0", {}, {}, 0, true, "IO Failure."},
      {"update 0 ok 33 0 0", {" !! " + ugc_lock}, {"ReleaseCurrentThreadMemory"}, 0, false, ugc_lock},
      {"update 0 ok 2 0 1", {" !! Generic failure."}, {legal, "ReleaseCurrentThreadMemory"}, 0, false,
       "Generic failure."},
      {"update 0 ok 9 0 0", {" !! Failed to get the workshop info for the item or failed to read the preview file."},
       {"ReleaseCurrentThreadMemory"}, 0, false,
       "Failed to get the workshop info for the item or failed to read the preview file."},
      {"update 0 io 1 77 0", {}, {}, 0, true, "IO Failure."},
      {"update 0 unfilled 1 77 0", {}, {}, 0, true, "IO Failure."},
      {"update 0 ok 1 77 1",
       {"  . Steam Workshop item updated!"},
       {legal, std::string("ActivateGameOverlayToWebPage('") + steam::item_page_prefix + "77', 0)",
        "ReleaseCurrentThreadMemory"},
       77, true, ""},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.outcome);
    bool create = std::strncmp(c.outcome, "create", 6) == 0;
    start(std::string(c.outcome) + "\n");
    done_log_t done;
    if (create) {
      steam::ws_new_item("T", "D", "p.png", "dir", done.hook());
    } else {
      steam::ws_update_item(77, "T", "D", "p.png", "dir", done.hook());
    }
    cap.take();
    calls();
    steam::update_steam();
    EXPECT_EQ(cap.take(), c.lines);
    lines_t got = calls();
    std::string result = std::string("GetAPICallResult(1, 16, ") + (create ? "3403" : "3404") + ")";
    size_t at = 0;
    while (at < got.size() && got[at].rfind(result, 0) != 0) ++at;
    ASSERT_LT(at, got.size()) << "no result fetched";
    EXPECT_EQ(lines_t(got.begin() + at + 1, got.end()), c.after);
    EXPECT_EQ(done.seen, (std::vector<std::pair<uint64_t, bool>>{{c.id, c.in_progress}}));
    EXPECT_FALSE(steam::ws_updating());
    EXPECT_EQ(steam::ws_error(), c.error);
    EXPECT_EQ(steam::ws_error(), "");
    steam::update_steam();  // nothing more is polled
    EXPECT_EQ(calls(), (lines_t{"RunFrame", "GetNextCallback -> none"}));
    steam::shutdown_steam();
  }
}

// A request while an item is in progress calls its own hook with 0 at once
// and leaves the item alone; a call that fails before completing leaves the
// item in progress for good, with one warning.
TEST_F(SteamBridge, BusyAndStuck) {
  start("create 2 fail 0 0 0\n");
  done_log_t first, second, third;
  steam::ws_new_item("First", "", "", "", first.hook());
  steam::ws_new_item("Second", "", "", "", second.hook());
  EXPECT_EQ(second.seen, (std::vector<std::pair<uint64_t, bool>>{{0, true}}));
  EXPECT_EQ(steam::ws_error(), "Cannot process a new item while 'First' is still uploading.");
  EXPECT_EQ(steam::ws_error(), "");
  steam::ws_update_item(9, "Third", "", "", "", third.hook());
  EXPECT_EQ(third.seen.size(), 1u);
  EXPECT_EQ(steam::ws_error(), "Cannot process another item while 'First' is still uploading.");
  EXPECT_EQ(calls(), lines_t{"CreateItem(480, 0) -> 1"});
  EXPECT_EQ(cap.take(), lines_t{"  . Creating new Steam Workshop item..."});

  steam::update_steam();
  steam::update_steam();
  EXPECT_EQ(calls(), (lines_t{"RunFrame", "GetNextCallback -> none", "IsAPICallCompleted(1) -> pending", "RunFrame",
                              "GetNextCallback -> none", "IsAPICallCompleted(1) -> failed"}));
  EXPECT_EQ(cap.take(), lines_t{" !! An Steam api call has failed."});
  steam::update_steam();
  EXPECT_EQ(calls(), (lines_t{"RunFrame", "GetNextCallback -> none"}));
  EXPECT_TRUE(first.seen.empty());
  EXPECT_TRUE(steam::ws_updating());
  steam::ws_new_item("Fourth", "", "", "", second.hook());
  EXPECT_EQ(steam::ws_error(), "Cannot process a new item while 'First' is still uploading.");
}

// Each notification is routed once and freed before the next is asked for;
// the overlay flag is read before the notification is freed.
TEST_F(SteamBridge, NotificationsRoutedOnceAndFreed) {
  static std::vector<std::string> seen;
  seen.clear();
  start("notify 1 331 1\nnotify 1 703\nnotify 1 3405\nnotify 2 331 0\nnotify 2 9999\nnotify 3 3405\n");
  steam::steam_detect_overlay([](bool on) { seen.push_back(on ? "open" : "closed"); });
  steam::ws_on_install([] { seen.push_back("installed"); });
  steam::update_steam();
  steam::update_steam();
  steam::ws_on_install(nullptr);
  steam::update_steam();
  EXPECT_EQ(seen, (std::vector<std::string>{"open", "installed", "closed"}));
  EXPECT_EQ(calls(), (lines_t{"RunFrame", "GetNextCallback -> 331", "FreeLastCallback", "GetNextCallback -> 703",
                              "FreeLastCallback", "GetNextCallback -> 3405", "FreeLastCallback",
                              "GetNextCallback -> none", "RunFrame", "GetNextCallback -> 331", "FreeLastCallback",
                              "GetNextCallback -> 9999", "FreeLastCallback", "GetNextCallback -> none", "RunFrame",
                              "GetNextCallback -> 3405", "FreeLastCallback", "GetNextCallback -> none"}));
}

TEST_F(SteamBridge, AchievementsAndStatistics) {
  start("achievement WIN 0\nachievement OLD 1\nstat KILLS int 5\nstat TIME float 2.5\n");
  struct case_t {
    std::function<std::string()> run;
    std::string result;
    lines_t lines;
    lines_t calls;
  } cases[] = {
      {[] { steam::steam_set_achievement("WIN"); return ""; }, "",
       {"  . Setting Steam achievement: WIN"}, {"SetAchievement('WIN') -> 1", "StoreStats"}},
      {[] { return std::to_string(steam::steam_get_achievement("WIN")); }, "1", {}, {"GetAchievement('WIN') -> 1"}},
      {[] { steam::steam_set_achievement("NOPE"); return ""; }, "",
       {" !! Could not set Steam achievement 'NOPE'."}, {"SetAchievement('NOPE') -> 0"}},
      {[] { steam::steam_clear_achievement("OLD"); return ""; }, "",
       {"  . Clearing Steam achievement: OLD"}, {"ClearAchievement('OLD') -> 1", "StoreStats"}},
      {[] { steam::steam_clear_achievement("NOPE"); return ""; }, "",
       {" !! Could not clear Steam achievement 'NOPE'."}, {"ClearAchievement('NOPE') -> 0"}},
      {[] { return std::to_string(steam::steam_get_achievement("NOPE")); }, "0",
       {" !! Could not get Steam achievement 'NOPE'."}, {"GetAchievement('NOPE') -> 0"}},
      {[] { steam::steam_set_stat("KILLS", -7); return ""; }, "",
       {"  . Setting Steam stat KILLS to -7"}, {"SetStatInt32('KILLS', -7) -> 1", "StoreStats"}},
      {[] { return std::to_string(steam::steam_get_stat_int("KILLS")); }, "-7", {}, {"GetStatInt32('KILLS') -> 1"}},
      // A refused statistic is still stored, and still said to be set.
      {[] { steam::steam_set_stat("NOPE", 3); return ""; }, "",
       {" !! Could not set stat 'NOPE' to int 3", "  . Setting Steam stat NOPE to 3"},
       {"SetStatInt32('NOPE', 3) -> 0", "StoreStats"}},
      {[] { steam::steam_set_stat("TIME", 0.1f); return ""; }, "",
       {"  . Setting Steam stat TIME to 0.100000"}, {"SetStatFloat('TIME', 0.100000001) -> 1", "StoreStats"}},
      {[] { return std::to_string(steam::steam_get_stat_float("TIME")); }, std::to_string(0.1f), {},
       {"GetStatFloat('TIME') -> 1"}},
      {[] { steam::steam_set_stat("KILLS", 2.5f); return ""; }, "",
       {" !! Could not set stat 'KILLS' to double 2.500000", "  . Setting Steam stat KILLS to 2.500000"},
       {"SetStatFloat('KILLS', 2.5) -> 0", "StoreStats"}},
      // Values Steam would keep and hand back forever: never passed on.
      {[] { steam::steam_set_stat("TIME", std::nanf("")); return ""; }, "",
       {" !! Could not set stat 'TIME' to double nan: not a finite number."}, {}},
      {[] { steam::steam_set_stat("TIME", -HUGE_VALF); return ""; }, "",
       {" !! Could not set stat 'TIME' to double -inf: not a finite number."}, {}},
      {[] { steam::steam_set_stat("TIME", HUGE_VALF); return ""; }, "",
       {" !! Could not set stat 'TIME' to double inf: not a finite number."}, {}},
      {[] { return std::to_string(steam::steam_get_stat_int("TIME")); }, "0", {" !! Could not get stat 'TIME'."},
       {"GetStatInt32('TIME') -> 0"}},
      {[] { return std::to_string(steam::steam_get_stat_float("NOPE")); }, std::to_string(0.0f),
       {" !! Could not get stat 'NOPE'."}, {"GetStatFloat('NOPE') -> 0"}},
  };
  int k = 0;
  for (const case_t& c : cases) {
    SCOPED_TRACE(k++);
    EXPECT_EQ(c.run(), c.result);
    EXPECT_EQ(cap.take(), c.lines);
    EXPECT_EQ(calls(), c.calls);
  }
}

// Installed items only, in the library's order; the folder text is ended by
// the bridge, so a library that fills the whole buffer gives 255 characters.
TEST_F(SteamBridge, SubscribedItems) {
  std::string long_folder = "/" + std::string(299, 'f');
  start("item 11 4 /games/a\nitem 12 16 /games/b\nitem 13 5 " + long_folder + " raw\nitem 14 4 /games/d noinfo\n" +
        "item 15 0 /games/e\n");
  EXPECT_EQ(steam::ws_subbed_items(), (std::vector<std::string>{"/games/a", long_folder.substr(0, 255)}));
  EXPECT_EQ(calls(), (lines_t{"GetNumSubscribedItems -> 5", "GetSubscribedItems(5) -> 5", "GetItemState(11) -> 4",
                              "GetItemInstallInfo(11, null, 256, null) -> 1", "GetItemState(12) -> 16",
                              "GetItemState(13) -> 5", "GetItemInstallInfo(13, null, 256, null) -> 1",
                              "GetItemState(14) -> 4", "GetItemInstallInfo(14, null, 256, null) -> 0",
                              "GetItemState(15) -> 0"}));
  EXPECT_TRUE(steam::ws_downloading());
  steam::shutdown_steam();

  start("item 11 4 /games/a\nitem 15 0 /games/e\n");
  EXPECT_FALSE(steam::ws_downloading());
  steam::shutdown_steam();
  start("");
  EXPECT_FALSE(steam::ws_downloading());
  EXPECT_TRUE(steam::ws_subbed_items().empty());
  EXPECT_EQ(calls(), (lines_t{"GetNumSubscribedItems -> 0", "GetNumSubscribedItems -> 0"}));
}

// The loader on the real client library and the test double: every entry
// point resolves. A library that lacks one, or that does not load, is named
// in the one line the loader gives. Those cases use a name that no library of
// this process answers to: a search by name finds loaded libraries first.
TEST(SteamLoader, EntryPointsAndFailures) {
  const std::string steam_name = steam::library_name, nowhere = "libpimlo_nowhere.so";
  testutil::tempdir_t tmp;
  testutil::write_file(tmp.path + nowhere, "not a library");
  std::filesystem::create_directories(tmp.path + "other");
  Dl_info info{};
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&zlibVersion), &info), 0);
  std::filesystem::copy_file(info.dli_fname, tmp.path + "other/" + nowhere);
  struct case_t {
    std::string folder;
    std::string name;
    std::string missing;  // the start of the loader's line; empty: it loads
  } cases[] = {
      {folder_of(PIMLO_REAL_STEAM), steam_name, ""},
      {folder_of(PIMLO_FAKE_STEAM), steam_name, ""},
      // A library beside the executable that does not load is the one named.
      {tmp.path, nowhere, "Could not load the Steam client library: " + tmp.path + nowhere + ": "},
      {tmp.path + "other/", nowhere, "The Steam client library '" + tmp.path + "other/" + nowhere +
                                         "' has no entry point 'SteamInternal_SteamAPI_Init'."},
      {tmp.path + "none/", nowhere,
       "Could not load the Steam client library: " + nowhere + ": cannot open shared object file"},
  };
  ASSERT_TRUE(std::filesystem::exists(PIMLO_REAL_STEAM)) << "run scripts/setup.sh to fetch the client library";
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.folder + c.name);
    steam::sdk::api_t api{};
    std::string missing;
    void* lib = steam::_open_sdk(c.folder, c.name, &api, &missing);
    if (c.missing.empty()) {
      ASSERT_NE(lib, nullptr) << missing;
      void* slots[sizeof api / sizeof(void*)];
      static_assert(sizeof slots == sizeof api, "api_t holds function pointers only");
      std::memcpy(slots, &api, sizeof api);
      for (void* slot : slots) EXPECT_NE(slot, nullptr);
      // Kept loaded, as the engine keeps it: the real library holds memory
      // of its own that unloading it would strand.
    } else {
      EXPECT_EQ(lib, nullptr);
      EXPECT_EQ(missing.substr(0, c.missing.size()), c.missing);
    }
  }
}

// The script functions, in a real state, with Steam started on the double.
class SteamScript : public SteamBridge {
 protected:
  void SetUp() override {
    SteamBridge::SetUp();
    lua::init_lua();
    L = lua::state();
  }
  void TearDown() override {
    lua::__running = false;
    lua::shutdown_lua();
    SteamBridge::TearDown();
  }
  lua_State* L = nullptr;
};

TEST_F(SteamScript, ArgumentForms) {
  struct case_t {
    const char* code;
    lines_t results;
    lines_t lines;
  } before[] = {
      {"return steam()", {"false"}, {}},
      {"return steam(nil)", {}, {" !! '' is not a known steam API action."}},
      {"return steam('bogus', 1)", {}, {" !! 'bogus' is not a known steam API action."}},
      {"return steamws()", {}, {}},
      {"return steamws('bogus')", {}, {}},
      {"return #steamws('subbed'), steamws('error'), steamws('updating')", {"0", "", "false"}, {}},
      {"return steamws('new', 't', 'd', 'p', 'c', function() log('called') end)", {}, {}},
      {"return discord()", {"false"}, {}},
      {"return discord(nil)", {}, {" !! '' is not a known discord API action."}},
  };
  for (const case_t& c : before) {
    EXPECT_EQ(run(c.code), c.results) << c.code;
    EXPECT_EQ(cap.take(), c.lines) << c.code;
  }
  EXPECT_EQ(calls(), lines_t{});

  // The app id: missing and nil are 0, and only the low 32 bits count.
  testutil::write_file(tmp.path + "scenario.txt", "init 0\nstat S int 0\nstat F float 0\n");
  for (const char* init : {"steam('init')", "steam('init', nil)", "steam('init', -1)"}) {
    EXPECT_EQ(run(std::string("return ") + init), lines_t{"true"});
    run("steamws('new', 't', 'd', 'p', 'c')");
  }
  lines_t c = calls();
  lines_t creates;
  for (const std::string& line : c) {
    if (line.rfind("CreateItem", 0) == 0) creates.push_back(line);
  }
  EXPECT_EQ(creates, (lines_t{"CreateItem(0, 0) -> 1", "CreateItem(0, 0) -> 1", "CreateItem(4294967295, 0) -> 1"}));

  EXPECT_EQ(run("steam('set_stat_int', 'S', 3e9) steam('set_stat_float', 'F', 0.1) "
                "return steam(), steam('get_stat_int', 'S'), steam('get_stat_float', 'F')"),
            (lines_t{"true", "-2147483648", "0.10000000149012"}));
  c = calls();
  EXPECT_EQ(c[0], "SetStatInt32('S', -2147483648) -> 1");
  EXPECT_EQ(c[2], "SetStatFloat('F', 0.100000001) -> 1");
}

// The id of steamws("update") is read as the C library reads decimal text;
// text it cannot read is a script error, and nothing reaches the library.
TEST_F(SteamScript, UpdateIds) {
  struct case_t {
    const char* id;  // a script expression
    const char* start;  // the StartItemUpdate line, or null for a script error
  } cases[] = {
      {"'123abc'", "StartItemUpdate(480, 123) -> "},
      {"'  +7'", "StartItemUpdate(480, 7) -> "},
      {"'-1'", "StartItemUpdate(480, 18446744073709551615) -> "},
      {"'18446744073709551615'", "StartItemUpdate(480, 18446744073709551615) -> "},
      {"'-18446744073709551615'", "StartItemUpdate(480, 1) -> "},  // negated modulo 2^64, as strtoull does
      {"1e20", "StartItemUpdate(480, 1) -> "},  // its text is "1e+20"
      {"'abc'", nullptr},
      {"''", nullptr},
      {"'18446744073709551616'", nullptr},
      {"'-18446744073709551616'", nullptr},
      {"nil", nullptr},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.id);
    start("");
    run(std::string("steamws('update', ") + c.id + ", 't', 'd', 'p', 'c', function() end) log('after')");
    lines_t got = calls();
    lines_t lines = cap.take();
    if (c.start) {
      ASSERT_FALSE(got.empty());
      EXPECT_EQ(got[0].substr(0, std::strlen(c.start)), c.start);
      EXPECT_EQ(lines.back(), "  . after");
    } else {
      EXPECT_EQ(got, lines_t{});
      ASSERT_FALSE(lines.empty());
      EXPECT_NE(lines[0].find("is not a valid Workshop item id.\n\nStack traceback"), std::string::npos) << lines[0];
      EXPECT_EQ(lines[0].rfind("ERR ", 0), 0u);
      EXPECT_EQ(std::count(lines.begin(), lines.end(), "  . after"), 0);
    }
    steam::shutdown_steam();
  }
}

// A refused request calls its own function once with "0" and leaves the
// function of the item in progress alone, even when it has none itself;
// functions of requests that never run are let go.
TEST_F(SteamScript, EachRequestKeepsItsOwnFunction) {
  run("weak = setmetatable({}, {__mode = 'k'})\n"
      "local f = function(id) log('never ' .. id) end weak[f] = true\n"
      "steamws('new', 'x', '', '', '', f)");  // not started: nothing is kept
  start("create 1 ok 1 5 0\nupdate 0 ok 1 5 0\n");
  run("got = ''\n"
      "steamws('new', 'A', '', '', '', function(id) got = got .. ' a' .. id .. tostr(steamws('updating')) end)\n"
      "local g = function(id) got = got .. ' b' .. id end weak[g] = true\n"
      "steamws('new', 'B', '', '', '', g)\n"
      "steamws('update', '9', 'C', '', '', '')\n");
  EXPECT_EQ(run("return got"), lines_t{" b0"});
  lua_gc(L, LUA_GCCOLLECT, 0);  // the item's function is kept all the same
  steam::update_steam();
  EXPECT_EQ(run("return got, steamws('updating')"), (lines_t{" b0 a5true", "false"}));
  // Each function was let go once it had been called (the reserved global
  // holds the last one called, the item's), or at once when never kept.
  lua_gc(L, LUA_GCCOLLECT, 0);
  EXPECT_EQ(run("local n = 0 for k in pairs(weak) do n = n + 1 end return n"), lines_t{"0"});
  EXPECT_EQ(cap.take(), (lines_t{"  . Creating new Steam Workshop item...",
                                 "  . Steam Workshop item created with id 5, now updating it.",
                                 "  . Updating Steam Workshop item...", "  . Steam Workshop item updated!"}));
}

TEST_F(SteamScript, DiscordActions) {
  struct case_t {
    const char* code;
    lines_t results;
    lines_t lines;  // an "ERR " entry matches the start of a script error's line
  } cases[] = {
      {"return discord('init', '12')", {"false"}, {}},
      {"return discord('init', ' -12', true)", {"false"}, {}},
      {"return discord('init', 12, nil, 4)", {"false"}, {}},
      {"return discord()", {"false"}, {}},
      {"return discord('init')", {"<error>"}, {"ERR '' is not a valid Discord id."}},
      {"return discord('init', 'x1')", {"<error>"}, {"ERR 'x1' is not a valid Discord id."}},
      {"return discord('init', '9223372036854775808')", {"<error>"},
       {"ERR '9223372036854775808' is not a valid Discord id."}},
      {"return discord('init', '9223372036854775807')", {"false"}, {}},
      {"return discord('init', '-9223372036854775808')", {"false"}, {}},
      {"return discord('init', '-9223372036854775809')", {"<error>"},
       {"ERR '-9223372036854775809' is not a valid Discord id."}},
      {"return discord('activity', {name = 'x', foo = 1})", {},
       {" !! 'foo' is not a known parameter for Discord activity."}},
      // Numeric keys are read as text without breaking the walk.
      {"return discord('activity', {'a', 'b'})", {},
       {" !! '1' is not a known parameter for Discord activity.",
        " !! '2' is not a known parameter for Discord activity."}},
      {"return discord('activity', {appid = '-77', start = true, details = 'd', type = 1, largeimg = 'i',"
       " largetxt = 't', smallimg = 'i', smalltxt = 't', state = 's'})",
       {}, {}},
      {"return discord('activity', {appid = 'abc'})", {"<error>"},
       {"ERR 'abc' is not a valid Discord id."}},
      {"return discord('activity', 'name')", {}, {" !! discord activity modifier should be a table."}},
      {"return discord('connect')", {}, {" !! 'connect' is not a known discord API action."}},
  };
  for (const case_t& c : cases) {
    EXPECT_EQ(run(c.code), c.results) << c.code;
    lines_t got = cap.take();
    ASSERT_EQ(got.size(), c.lines.size()) << c.code;
    for (size_t k = 0; k < got.size(); ++k) {
      EXPECT_EQ(got[k].substr(0, c.lines[k].size()), c.lines[k]) << c.code;
    }
  }
}

}  // namespace
