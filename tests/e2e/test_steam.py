"""Steam through the real engine: the client library is loaded from beside the
executable when a script starts Steam. With the test double of the library
(PIMLO_FAKE_STEAM) a Workshop item goes from request to its script callback,
with the notifications reaching their hooks on the way; with the real library
(PIMLO_REAL_STEAM, fetched by scripts/setup.sh) and with none, the start fails
cleanly."""
import os
import shutil

from harness import EngineTest, INFO, WARN, main

FAKE = os.environ.get("PIMLO_FAKE_STEAM", "")
REAL = os.environ.get("PIMLO_REAL_STEAM", "")
MAX_ID = "18446744073709551615"


def put_library(path):
    def before(root):
        shutil.copy(path, os.path.join(root, "libsteam_api.so"))
    return before


def after_loading(r):
    """The log lines of the run, from the main script's start to the end."""
    return r.loglines[r.loglines.index(INFO + "Loading main.lua") + 1:]


class Workshop(EngineTest):
    def test_new_item_from_request_to_callback(self):
        self.assertTrue(os.path.exists(FAKE), FAKE)
        scenario = os.path.join(self._tmp, "scenario.txt")
        calls = os.path.join(self._tmp, "calls.txt")
        with open(scenario, "w") as f:
            f.write("init 0\nnotify 1 331 1\nnotify 2 331 0\nnotify 2 3405\nnotify 2 703\n"
                    "create 1 ok 1 %s 0\nupdate 1 ok 1 %s 0\n" % (MAX_ID, MAX_ID))
        r = self.run_game({"main.lua": """
log("start " .. tostr(steam("init", 480)))
steam("detect_overlay", function(on) log("overlay " .. tostr(on)) end)
steamws("on_install", function() log("installed") end)
steamws("new", "My item", "About it", "shots/preview.png", "content", function(id)
  log("done " .. id .. " " .. tostr(steamws("updating")))
end)
local n = 0
function _update()
  n = n + 1
  log("frame " .. n .. " " .. tostr(steamws("updating")))
  if n == 4 then stop() end
end
"""}, before=put_library(FAKE), env={"PIMLO_FAKE_STEAM_SCENARIO": scenario, "PIMLO_FAKE_STEAM_LOG": calls})
        self.assertEqual(r.status, 0, r.stdout)
        lines = after_loading(r)
        self.assertEqual(lines[:lines.index(INFO + "main loop exit")], [INFO + l for l in [
            "Steam API initialized.",
            "start true",
            "Creating new Steam Workshop item...",
            "frame 1 true",
            "overlay true",
            "Steam Workshop item created with id %s, now updating it." % MAX_ID,
            "Updating Steam Workshop item...",
            "frame 2 true",
            "overlay false",
            "installed",
            "Steam Workshop item updated!",
            "done %s true" % MAX_ID,
            "frame 3 false",
            "frame 4 false",
            "Quitting required.",
        ]])
        self.assertIn(INFO + "Steam API shut down.", lines)
        with open(calls) as f:
            got = f.read().split("\n")[:-1]
        idle = ["RunFrame", "GetNextCallback -> none"]
        self.assertEqual(got, [
            "Init(STEAMUSERSTATS_INTERFACE_VERSION012,STEAMUGC_INTERFACE_VERSION020,SteamUtils010,"
            "SteamFriends017, null) -> 0",
            "RequestCurrentStats",
            "ManualDispatch_Init",
            "CreateItem(480, 0) -> 1",
            # frame 1: the item is created and its update submitted at once
            "RunFrame",
            "GetNextCallback -> 331", "FreeLastCallback",
            "GetNextCallback -> none",
            "IsAPICallCompleted(1) -> completed",
            "GetAPICallResult(1, 16, 3403) -> 1",
            "StartItemUpdate(480, %s) -> 101" % MAX_ID,
            "SetItemTitle(101, 'My item')",
            "SetItemDescription(101, 'About it')",
            "SetItemContent(101, '%s/content')" % r.root,
            "SetItemPreview(101, '%s/shots/preview.png')" % r.root,
            "SetItemVisibility(101, 0)",
            "SubmitItemUpdate(101, null) -> 2",
            "ReleaseCurrentThreadMemory",
            "IsAPICallCompleted(2) -> pending",
            # frame 2: the update's result, the item's page in the overlay
            "RunFrame",
            "GetNextCallback -> 331", "FreeLastCallback",
            "GetNextCallback -> 3405", "FreeLastCallback",
            "GetNextCallback -> 703", "FreeLastCallback",
            "GetNextCallback -> none",
            "IsAPICallCompleted(2) -> completed",
            "GetAPICallResult(2, 16, 3404) -> 1",
            "ActivateGameOverlayToWebPage('steam://url/CommunityFilePage/%s', 0)" % MAX_ID,
            "ReleaseCurrentThreadMemory",
        ] + idle + idle + ["Shutdown"])


class FailedStart(EngineTest):
    # The real client library with no Steam client running, and no library at
    # all: one failed start, and the engine goes on without Steam.
    def test_start_fails_cleanly(self):
        game = """
log("start " .. tostr(steam("init", 480)) .. " " .. tostr(steam()))
steamws("new", "t", "d", "p", "c", function() log("never") end)
log("after " .. #steamws("subbed") .. " " .. tostr(steamws("updating")) .. " " .. tostr(steam("get_achievement", "A")))
stop()
"""
        self.assertTrue(os.path.exists(REAL), "run scripts/setup.sh to fetch " + REAL)
        no_library = INFO + "Could not load the Steam client library: libsteam_api.so: cannot open shared object " \
                            "file: No such file or directory"
        for library, first in [(REAL, []), (None, [no_library])]:
            with self.subTest(library=library):
                r = self.run_game({"main.lua": game}, before=put_library(library) if library else None)
                self.assertEqual(r.status, 0, r.stdout + r.stderr)
                lines = after_loading(r)
                self.assertEqual(lines[:lines.index(INFO + "main loop exit")],
                                 first + [WARN + "Could not initialize Steam API.", INFO + "start false false",
                                          INFO + "after 0 false false", INFO + "Quitting required."])
                self.assertNotIn(INFO + "Steam API shut down.", lines)


if __name__ == "__main__":
    main()
