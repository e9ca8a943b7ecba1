"""Input end to end: named buttons, the controls text and quit from a packed
game, and real keyboard and mouse events sent through an X server (Xvfb,
driven with xdotool's XTEST events) to a letterboxed window: keys held
across frames, the mouse mapped to game-screen pixels, clicks, the wheel, the
cursor moved by the game, the any-input and text-input callbacks, and a key
offered to an any-input callback that ends in an error or a stop while the
start-up splash plays."""
import glob
import os
import shutil
import subprocess
import threading
import time

from harness import EngineTest, INFO, main


class Script(EngineTest):
    def test_controls_round_trip_and_quit(self):
        main_lua = """
controls("jump > k:space, c:a\\nfire>m:lb,c:rtrigger\\nbad>junk")
local text = controls(0)
controls(text, 4)
local a, b = {}, {}
for l in text:gmatch("[^\\n]+") do add(a, l) end
for l in controls(4):gmatch("[^\\n]+") do add(b, l) end
log("lines " .. #a .. " " .. #b .. " same " .. tostr(#a == #b))
for _, l in ipairs(a) do log("line " .. l) end
log("inpnum " .. inpnum("k:anypress") .. " " .. inpnum("c:lstick:left"))
function _update() log("update") quit() log("quitting " .. tostr(quitting())) end
function _shutdown() log("shutdown") end
"""
        r = self.run_game({"main.lua": main_lua})
        self.assertEqual(r.status, 0, r.stdout)
        self.assertIn(INFO + "Defined 3 buttons for player 0.", r.loglines)
        self.assertIn(" !! Malformed input id 'junk': must be '[k/m/c]:[key/button/[axis:direction]]'.", r.loglines)
        self.assertIn(INFO + "Defined 2 buttons for player 4.", r.loglines)
        self.assertIn(INFO + "lines 2 2 same true", r.loglines)
        lines = sorted(l[len(INFO) + 5:] for l in r.loglines if l.startswith(INFO + "line "))
        self.assertEqual(lines, ["fire>m:lb,c:rtrigger", "jump>k:space,c:a"])
        self.assertIn(INFO + "inpnum 268435521 1493172224", r.loglines)
        # quit ends the loop after the frame; the program still runs, so its
        # _shutdown is called at shut-down.
        self.assertSubsequence([INFO + "update", INFO + "Quitting required.", INFO + "quitting true",
                                INFO + "main loop exit", INFO + "shutdown", INFO + "Input system shut down."],
                               r.loglines)
        self.assertEqual(r.loglines.count(INFO + "update"), 1)
        self.assertFalse([l for l in r.loglines if l.startswith("ERR")])


def require_tool(test, name):
    path = shutil.which(name)
    if not path:
        test.fail(name + " is missing: scripts/setup.sh installs it")
    return path


class RealInput(EngineTest):
    """An X server of its own for each test; the window has the focus at once
    since no window manager runs."""

    def setUp(self):
        super().setUp()
        xvfb = require_tool(self, "Xvfb")
        self.xdotool = require_tool(self, "xdotool")
        read, write = os.pipe()
        # -noreset: the server would otherwise reset when its last client
        # goes, putting the pointer back in the middle of the screen, so a
        # reading taken after the engine has quit would be wrong.
        self.xvfb = subprocess.Popen([xvfb, "-displayfd", str(write), "-noreset", "-screen", "0", "640x480x24",
                                      "-nolisten", "tcp"], pass_fds=(write,), stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        os.close(write)
        number = b""
        with os.fdopen(read, "rb") as f:
            number = f.readline().strip()
        self.assertTrue(number, "Xvfb did not start")
        self.display = ":" + number.decode()

    def tearDown(self):
        self.xvfb.kill()
        self.xvfb.wait()
        super().tearDown()

    def x(self, *args):
        env = dict(os.environ, DISPLAY=self.display)
        return subprocess.run([self.xdotool, *args], env=env, capture_output=True, text=True, timeout=10).stdout

    def test_keyboard_and_mouse(self):
        main_lua = """
newwin("game", 64, 32, 3, "resize", "intscale")
winspec("lay", 0, 0, 200, 100)
controls("jump>k:space\\nclick>m:lb\\nmx>m:x\\nmy>m:y\\nwup>m:scroll:up\\nwdown>m:scroll:down\\nq>k:q")
getinp(function(id, c) log("any " .. id .. " " .. tostr(c)) end)
txtinp(function(t) log("text [" .. t .. "]") end)
local n, held = 0, 0
function _update()
  n = n + 1
  if n == 5 then log("ready") end
  if btnp("jump") then log("jump pressed") end
  if btn("jump") then held = held + 1 end
  if btnr("jump") then log("jump released after " .. (held > 1 and "several" or "one") .. " frames") end
  if btnp("click") then log("click at " .. btnv("mx") .. " " .. btnv("my")) end
  if btn("wdown") then log("wheel down " .. btnv("wdown")) end
  if btn("wup") then log("wheel up " .. btnv("wup")) end
  if btnp("q") then mouse("setpos", 10, 5) setpos = n end
  if setpos and n == setpos + 3 then log("cursor at " .. btnv("mx") .. " " .. btnv("my")) quit() end
  if n > 1500 then log("timeout") quit() end
end
"""
        problems = []

        def drive(root):
            log = None

            def wait_for(line, seconds=10):
                nonlocal log
                end = time.time() + seconds
                while time.time() < end:
                    if log is None:
                        found = glob.glob(os.path.join(root, "share", "**", "log.txt"), recursive=True)
                        log = found[0] if found else None
                    if log and (INFO + line) in open(log, encoding="utf-8", errors="replace").read().split("\n"):
                        return True
                    time.sleep(0.05)
                problems.append("no line " + repr(line))
                return False

            if not wait_for("ready", 30):
                return
            win = self.x("search", "--sync", "--name", "^game$").split()
            if not win:
                problems.append("no window")
                return
            self.x("mousemove", "--window", win[0], "100", "50")
            time.sleep(0.2)
            # Buttons and keys are sampled once a frame: each is held for a while.
            self.x("mousedown", "1")
            time.sleep(0.2)
            self.x("mouseup", "1")
            wait_for("click at 32 16")
            self.x("keydown", "space")
            time.sleep(0.3)
            self.x("keyup", "space")
            wait_for("jump released after several frames")
            self.x("click", "4")
            wait_for("wheel down 1")
            self.x("click", "5")
            wait_for("wheel up 1")
            self.x("keydown", "q")
            time.sleep(0.2)
            self.x("keyup", "q")
            if wait_for("cursor at 10 5"):
                where = self.x("getmouselocation", "--shell")
                if "X=34\n" not in where or "Y=17\n" not in where:
                    problems.append("cursor on the desktop: " + where)

        # Real frames: keys and buttons are held across frames of wall time.
        r = self.run_game({"main.lua": main_lua}, window=True, timeout=90, real_clock=True,
                          env={"DISPLAY": self.display, "SDL_VIDEODRIVER": "x11"},
                          before=lambda root: threading.Thread(target=drive, args=(root,), daemon=True).start())
        self.assertEqual(problems, [], "\n".join(r.loglines))
        self.assertEqual(r.status, 0, r.stdout)
        self.assertNotIn(INFO + "timeout", r.loglines)
        self.assertSubsequence([INFO + "click at 32 16", INFO + "jump pressed",
                                INFO + "jump released after several frames", INFO + "wheel down 1",
                                INFO + "wheel up 1", INFO + "cursor at 10 5"], r.loglines)
        self.assertEqual(r.loglines.count(INFO + "jump pressed"), 1)
        # The callbacks: ids of the keys and buttons, with no controller number,
        # and the typed text.
        self.assertSubsequence([INFO + "any m:lb nil", INFO + "any k:space nil", INFO + "text [ ]",
                                INFO + "any m:scroll:down nil", INFO + "any m:scroll:up nil", INFO + "any k:q nil",
                                INFO + "text [q]"], r.loglines)
        self.assertFalse([l for l in r.loglines if l.startswith("ERR")])

    def test_an_event_reaches_the_input_hook_once(self):
        # A hook that ends in an error or a stop while the splash plays
        # unwinds through the splash and the script's newwin: the key it was
        # offered is not offered again by the next frame's pump.
        for ending, boxes in (("error('boom')", 1), ("stop()", 0)):
            with self.subTest(ending=ending):
                main_lua = """
in_splash = true
getinp(function(id) log("hook " .. id .. " in splash " .. tostr(in_splash)) %s end)
newwin("game", 64, 32, 3)
in_splash = false
log("after newwin")
""" % ending
                problems = []

                def drive(root):
                    try:
                        # The window keeps its first title until the splash ends.
                        win = self.x("search", "--sync", "--name", "^PIMLO$").split()
                        if not win:
                            problems.append("no window")
                            return
                        self.x("mousemove", "--window", win[0], "20", "20")
                        self.x("key", "a")
                    except subprocess.TimeoutExpired:
                        problems.append("xdotool timed out")

                # The splash's four seconds in wall time, for the key to land in.
                r = self.run_game({"main.lua": main_lua}, window=True, timeout=60, real_clock=True,
                                  env={"DISPLAY": self.display, "SDL_VIDEODRIVER": "x11"},
                                  before=lambda root: threading.Thread(target=drive, args=(root,),
                                                                       daemon=True).start())
                self.assertEqual(problems, [], "\n".join(r.loglines))
                self.assertEqual(r.status, 0, r.stdout)
                hooks = [l for l in r.loglines if l.startswith(INFO + "hook ")]
                self.assertEqual(hooks, [INFO + "hook k:a in splash true"], "\n".join(r.loglines))
                self.assertNotIn(INFO + "after newwin", r.loglines)
                self.assertEqual(len(r.boxes), boxes, r.boxes)
                self.assertEqual(len([l for l in r.loglines if l.startswith("ERR ")]), boxes)


if __name__ == "__main__":
    main()
