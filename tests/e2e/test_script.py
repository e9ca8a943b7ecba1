"""Script runtime end to end: program life, error reports with their
traceback, stops, deferred reset and run, the sandbox, argument conversions,
modules and the failures of loading the main script."""
import os

from harness import EngineTest, INFO, WARN, main, pack_header

MAIN = '[string "main.lua"]'


def count_err(r):
    return sum(1 for l in r.loglines if l.startswith("ERR "))


# Every engine reset (each run among them) makes the default font anew.
FRESH_DEFAULT_FONT = [INFO + "Deleted font 'default'.",
                      INFO + "Correctly requested 'default_font' 0x01F3 bytes at 0x01 in chunk '_pimlo_'.",
                      INFO + "The 95 glyphs font 'default' was created."]


class ProgramLife(EngineTest):
    def test_life_order_and_shutdown_on_platform_quit(self):
        r = self.run_game({"main.lua": """
log("main chunk")
local n = 0
function _init() log("init") end
function _update() n = n + 1 log("update " .. n) end
function _draw() log("draw " .. n) if n == 3 then log("three") end end
function _shutdown() log("shutdown " .. n) end
fpslimit(60)
"""}, until=INFO + "three")
        self.assertEqual(r.status, 0)
        lines = r.loglines
        start = lines.index(INFO + "Running...")
        self.assertEqual(lines[start - 5:start + 8], [
            INFO + "All systems initialized.", INFO, *FRESH_DEFAULT_FONT, INFO + "Running...", INFO + "Loading main.lua",
            INFO + "main chunk", INFO + "init", INFO + "update 1", INFO + "draw 1", INFO + "update 2",
            INFO + "draw 2"])
        # _shutdown comes first in shut-down, with the program's state alive.
        i = lines.index(INFO + "Initiating shutdown.")
        self.assertRegex(lines[i + 1], r"^  \. shutdown \d+$")
        self.assertEqual(count_err(r), 0)
        self.assertEqual(r.boxes, [])

    def test_hundred_thousand_frames(self):
        r = self.run_game({"main.lua": """
fpslimit(0)
_update = 5
local n = 0
function _draw()
  n = n + 1
  if n == 100000 then log("frames " .. n) stop() end
end
"""}, timeout=300)
        self.assertEqual(r.status, 0, r.stderr[-2000:])
        self.assertIn(INFO + "frames 100000", r.loglines)
        self.assertEqual(count_err(r), 0)
        self.assertNotIn("PANIC", r.stderr)

    def test_deferred_reset_and_run(self):
        r = self.run_game({"main.lua": """
log("first main")
local n = 0
function _update()
  n = n + 1
  log("update " .. n)
  if n == 2 then load("second.lua") reset() run() log("still in the call") end
end
function _draw() log("draw " .. n) end
function _shutdown() log("first shutdown") end
""", "second.lua": """
log("second main")
function _init() log("second init") end
local n = 0
function _update() n = n + 1 if n == 2 then stop() end log("second update " .. n) end
function _shutdown() log("second shutdown") end
"""})
        self.assertEqual(r.status, 0)
        lines = [l for l in r.loglines if l.startswith(INFO)]
        i = lines.index(INFO + "update 2")
        self.assertEqual(lines[i:i + 15], [
            INFO + "update 2", INFO + "still in the call", INFO + "draw 2", *FRESH_DEFAULT_FONT,
            INFO + "first shutdown", *FRESH_DEFAULT_FONT, INFO + "Running...", INFO + "Loading second.lua",
            INFO + "second main", INFO + "second init", INFO + "second update 1"])
        # The stopped program gets no _shutdown; the first got exactly one.
        self.assertEqual(r.loglines.count(INFO + "first shutdown"), 1)
        self.assertNotIn(INFO + "second shutdown", r.loglines)
        self.assertNotIn(INFO + "second update 2", r.loglines)
        self.assertEqual(r.loglines.count(INFO + "Running..."), 2)
        self.assertEqual(count_err(r), 0)

    def test_silent_stop(self):
        for where, code in [
            ("main", 'function _init() log("init") end\nstop()\nlog("after")'),
            ("update", 'function _update() stop() log("after") end\nfunction _draw() log("draw") end'),
            ("nested", 'function _init() execute("stop()") log("after") end\nfunction _update() log("update") end'),
            ("module", 'require("m.lua")\nlog("after")\nfunction _init() log("init") end'),
        ]:
            with self.subTest(where):
                r = self.run_game({"main.lua": code, "m.lua": "stop()"})
                self.assertEqual(r.status, 0)
                self.assertEqual(count_err(r), 0)
                self.assertEqual(r.boxes, [])
                for l in ("after", "init", "draw", "update"):
                    self.assertNotIn(INFO + l, r.loglines)
                self.assertIn(INFO + "Quitting required.", r.loglines)
                self.assertEqual([f for f in os.listdir(r.pref) if f.startswith("crash_log")], [])


class ErrorReports(EngineTest):
    CASES = [
        # (entry point, main.lua, expected ERR text)
        ("main", 'log("x")\nrlog("boom")\nfunction _init() log("init") end',
         "ERR boom\n\nStack traceback: \n\t%s:2: in main chunk\n" % MAIN),
        ("init", 'function _init()\n  local t = nil\n  return t.x\nend',
         "ERR %s:3: attempt to index local 't' (a nil value)\n\nStack traceback: \n"
         "\t%s:3: in function <%s:1>\n" % (MAIN, MAIN, MAIN)),
        ("update", 'local n = 0\nfunction _update()\n  n = n + 1\n  if n == 2 then error("bad") end\nend\n'
                   'function _draw() log("draw " .. n) end',
         "ERR %s:4: bad\n\nStack traceback: \n\t%s:4: in function <%s:2>\n" % (MAIN, MAIN, MAIN)),
        ("draw", 'local function f(v)\n  rlog(v)\nend\nfunction _draw()\n  f({})\nend',
         "ERR [table]\n\nStack traceback: \n\t%s:5: in function <%s:4>\n\t%s:2: in function 'f'\n"
         % (MAIN, MAIN, MAIN)),
        ("shutdown", 'function _update() reset() end\nfunction _shutdown()\n  rlog("in shutdown")\nend',
         "ERR in shutdown\n\nStack traceback: \n\t%s:3: in function <%s:2>\n" % (MAIN, MAIN)),
        ("traceback lost", 'traceback = nil\nerror()',
         "ERR (error object is a nil value)\n\nStack traceback: \n\t%s:2: in main chunk\n" % MAIN),
    ]

    def test_error_in_each_entry_point(self):
        for where, code, expected in self.CASES:
            with self.subTest(where):
                r = self.run_game({"main.lua": code})
                self.assertEqual(r.status, 0)
                self.assertEqual(count_err(r), 1, r.log)
                # The report is one log line (with its line breaks) ending the
                # text, then an empty physical line.
                self.assertIn("\n" + expected + "\n", r.log)
                self.assertEqual(len(r.boxes), 1)
                self.assertEqual(r.boxes[0][0], "test has encountered an error")
                crash = r.pref_file("crash_log_000.txt")
                self.assertIn("Please send this to the developers to help them resolve this issue:\n" +
                              expected + "\nFull log is available at: " + crash, r.boxes[0][1])
                self.assertEqual(open(crash).read(), r.log)
                self.assertIn(INFO + "Quitting required.", r.loglines)
                self.assertNotIn(INFO + "init", r.loglines)
        # An error in _update: _draw is not called in that frame.
        r = self.run_game({"main.lua": self.CASES[2][1]})
        self.assertEqual([l for l in r.loglines if l.startswith(INFO + "draw")], [INFO + "draw 1"])

    # The messages of the sandbox's helpers and of the calls whose subject
    # the game may leave out: each names what the game gave, at the game's
    # line that made the call, and the traceback lists the game's frames only.
    def trace(*frames):
        return "\n\nStack traceback: \n" + "".join("\t%s:%s\n" % (MAIN, f) for f in frames)

    MESSAGES = [
        # (what, main.lua, expected ERR text)
        ("chnlfx without spec", 'log("x")\nchnlfx(0)',
         "ERR [nil] is not a valid parameter for chnlfx." + trace("2: in main chunk")),
        ("changelog of nil", 'log("x")\nchangelog(nil)',
         "ERR [nil] version could not be found in the changelog. Known versions are:\n" + trace("2: in main chunk")),
        ("changelog of v", 'changelog("v")',
         "ERR v version could not be found in the changelog. Known versions are:\n" + trace("1: in main chunk")),
        ("add to nil", 'local function push(l)\n  add(l, 1)\nend\npush(nil)',
         "ERR %s:2: bad argument #1 to 'add' (table expected, got nil)" % MAIN +
         trace("4: in main chunk", "2: in function 'push'")),
        ("add at a word", 'local l = {}\nadd(l, 1, "first")',
         "ERR %s:2: bad argument #3 to 'add' (number expected, got string)" % MAIN + trace("2: in main chunk")),
        ("del from nil", 'local l\ndel(l, 1)',
         "ERR %s:2: bad argument #1 to 'del' (table expected, got nil)" % MAIN + trace("2: in main chunk")),
        ("foreach over a number", 'log("x")\nforeach(5, log)',
         "ERR %s:2: Wrong value type, foreach() expects a table." % MAIN + trace("2: in main chunk")),
        ("foreach with a word", 'foreach({1}, "log")',
         "ERR %s:1: bad argument #2 to 'foreach' (function expected, got string)" % MAIN + trace("1: in main chunk")),
        ("error in foreach's function", 'local function f(v)\n  error("hit " .. v)\nend\nforeach({7}, f)',
         "ERR %s:2: hit 7" % MAIN + trace("4: in main chunk", "2: in function 'f'")),
        ("all over nil", 'log("x")\nfor v in all(nil) do end',
         "ERR %s:2: Wrong value type, all() expects a table." % MAIN + trace("2: in main chunk")),
        ("sbs of nil", 'log("x")\nsbs(nil, "a", "b")',
         "ERR %s:2: bad argument #1 to 'sbs' (string expected, got nil)" % MAIN + trace("2: in main chunk")),
        ("sbs capture", 'log("x")\nsbs("ab", "b", "%2")',
         "ERR %s:2: invalid capture index" % MAIN + trace("2: in main chunk")),
        ("gsub method pattern", 'local s = "x"\nlog(s:gsub("%", ""))',
         "ERR %s:2: malformed pattern (ends with '%%')" % MAIN + trace("2: in main chunk")),
        ("sbs table value", 'log("x")\nsbs("a", "a", {a = {}})',
         "ERR %s:2: invalid replacement value (a table)" % MAIN + trace("2: in main chunk")),
        ("error in sbs's function", 'local function up(c)\n  error("no " .. c)\nend\nlog(sbs("ab", "b", up))',
         "ERR %s:2: no b" % MAIN + trace("4: in main chunk", "2: in function <%s:1>" % MAIN)),
        ("error in an index for sbs", 'local t = setmetatable({}, {__index = function(t, k)\n  error("no " .. k)\n'
                                      'end})\nlog(sbs("ab", "b", t))',
         "ERR %s:2: no b" % MAIN + trace("4: in main chunk", "2: in function '__index'")),
        # An error level that reaches a helper's frame names no line of it:
        # the helper is the engine's, as a library function is.
        ("level 2 in foreach's function", 'foreach({1}, function()\n  error("boom", 2)\nend)',
         "ERR boom" + trace("1: in main chunk", "2: in function 'f'")),
        ("level 3 in foreach's function", 'local function f(v)\n  error("boom " .. v, 3)\nend\nforeach({7}, f)',
         "ERR %s:4: boom 7" % MAIN + trace("4: in main chunk", "2: in function 'f'")),
        ("level 2 in an index for all", 'local l = setmetatable({}, {__index = function(t, i)\n'
                                        '  error("no " .. i, 2)\nend})\nfor v in all(l) do end',
         "ERR no 1" + trace("4: in main chunk", "2: in function '__index'")),
        ("level 2 in an index for foreach", 'local l = setmetatable({}, {__index = function(t, i)\n'
                                            '  error("no " .. i, 2)\nend})\nforeach(l, log)',
         "ERR no 1" + trace("4: in main chunk", "2: in function '__index'")),
        ("level 2 in an equality for del", 'local mt = {__eq = function()\n  error("eq", 2)\nend}\n'
                                           'local a, b = setmetatable({}, mt), setmetatable({}, mt)\ndel({a}, b)',
         "ERR eq" + trace("5: in main chunk", "2: in function '__eq'")),
        # Endless recursion through foreach: at the game's line, with the
        # traceback's outermost frames (its middle is left out).
        ("recursion through foreach", 'local function r()\n  foreach({1}, r)\nend\nr()',
         "ERR %s:2: stack overflow" % MAIN + trace("4: in main chunk", "2: in function 'r'", "2: in function 'f'")[:-1]),
        ("recursion through foreach in _init", 'function _init()\n  local function r() foreach({1}, r) end\n  r()\nend',
         "ERR %s:2: stack overflow" % MAIN + trace("3: in function <%s:1>" % MAIN, "2: in function 'r'",
                                                    "2: in function 'f'")[:-1]),
        # Reached by a tail call, or by foreach calling a list whose __call is
        # foreach, the bound's call comes from foreach itself: no position.
        ("foreach bound reached by a tail call", 'local function g(k)\n  if k == 0 then return end\n'
                                                 '  return foreach({k - 1}, g)\nend\nforeach({1000}, g)',
         "ERR stack overflow" + trace("5: in main chunk") + "\t..."),
        ("foreach bound through a list's __call", 'local l = setmetatable({}, {__call = foreach})\nl[1] = l\n'
                                                  'foreach(l, l)',
         "ERR stack overflow" + trace("3: in main chunk") + "\t..."),
        # A level past the stack names no frame, however large.
        ("level 2^32 + 2", 'local function f()\n  error("boom", 2^32 + 2)\nend\nf()',
         "ERR boom" + trace("4: in main chunk", "2: in function 'f'")),
        # A library function tail-called leaves no frame of the game's; its
        # own is left out as every library function's (it would name an
        # address that differs from run to run).
        ("tail-called library function", 'sbs("a", "a", function(c)\n  return sub()\nend)',
         "ERR bad argument #1 to '?' (string expected, got no value)" + trace("1: in main chunk")),
        # Endless recursion whose function calls an engine or library
        # function: the stack runs out on that call, at the game's line.
        ("recursion through an engine function", 'local function f(n)\n  local s = flr(n)\n  return 1 + f(n + 1)\n'
                                                 'end\nf(1)',
         "ERR %s:2: stack overflow" % MAIN + trace("5: in main chunk", "3: in function 'f'")[:-1]),
        ("recursion through all", 'local function f()\n  for v in all({1}) do end\n  return 1 + f()\nend\nf()',
         "ERR %s:2: stack overflow" % MAIN + trace("5: in main chunk", "3: in function 'f'")[:-1]),
        # A nested call's error (a module's, script text's) is one report, with
        # one traceback from the innermost frame to the outermost, and the
        # script's traceback and error levels go on through require and sbs to
        # the code that called them.
        ("error in a module", {"main.lua": 'log("x")\nrequire("m")',
                               "m.lua": 'local function g()\n  error("in m")\nend\ng()'},
         'ERR [string "m.lua"]:2: in m' + trace("2: in main chunk") + '\t[string "m.lua"]:4: in main chunk\n'
         '\t[string "m.lua"]:2: in function \'g\'\n'),
        ("error in script text", 'log("x")\nexecute("error(\'in text\')")',
         "ERR [string \"error('in text')\"]:1: in text" + trace("2: in main chunk") +
         "\t[string \"error('in text')\"]:1: in main chunk\n"),
        ("traceback in a module", {"main.lua": 'local function f()\n  require("m")\nend\nf()',
                                   "m.lua": 'error(traceback("in m"), 0)'},
         'ERR in m\nstack traceback:\n\t[string "m.lua"]:1: in main chunk\n\t[C]: in function \'require\'\n'
         '\t%s:2: in function \'f\'\n\t%s:4: in main chunk' % (MAIN, MAIN) +
         trace("4: in main chunk", "2: in function 'f'") + '\t[string "m.lua"]:1: in main chunk\n'),
        ("level past a module", {"main.lua": 'local function f()\n  require("m")\nend\nf()', "m.lua": 'error("up", 3)'},
         "ERR %s:2: up" % MAIN + trace("4: in main chunk", "2: in function 'f'") + '\t[string "m.lua"]:1: in main chunk\n'),
        ("level past sbs", 'log(sbs("ab", "b", function(c)\n  error("no " .. c, 4)\nend))',
         "ERR %s:1: no b" % MAIN + trace("1: in main chunk", "2: in function <%s:1>" % MAIN)),
        ("endless require", {"main.lua": 'log("x")\nrequire("main")'},
         "ERR C stack overflow" + trace("2: in main chunk", "2: in main chunk")[:-1]),
        # format calls a __tostring as script code: its frame stays.
        ("error in a __tostring for format", 'local t = setmetatable({}, {__tostring = function()\n  error("no text")\n'
                                             'end})\nlog(format("%s", t))',
         "ERR %s:2: no text" % MAIN + trace("4: in main chunk", "2: in function <%s:1>" % MAIN)),
        # The text a stop unwinds with is the script's own error, like any.
        ("error with a stop's text", 'log("x")\nerror("STOP_5709_STOP", 0)',
         "ERR STOP_5709_STOP" + trace("2: in main chunk")),
    ]

    def test_messages_name_the_game_and_its_line(self):
        for what, code, expected in self.MESSAGES:
            with self.subTest(what):
                r = self.run_game(code if isinstance(code, dict) else {"main.lua": code})
                self.assertEqual(count_err(r), 1, r.log)
                self.assertIn("\n" + expected + "\n", r.log)
                self.assertEqual(r.log.count("Stack traceback:"), 1, r.log)
                self.assertEqual(len(r.boxes), 1)

    def test_game_file_named_like_the_helpers_keeps_its_positions(self):
        # The sandbox's helpers read as "[C]" in a game's own tracebacks: a
        # game file of that chunk name is still the game's, in the error's
        # position and in every line of the traceback.
        code = 'local function f(v)\n  error("boom " .. v, 2)\nend\nlocal function g()\n  f(1)\nend\ng()'
        r = self.run_game({"=[C]": code}, main="=[C]")
        self.assertEqual(count_err(r), 1, r.log)
        self.assertIn("\nERR [C]:5: boom 1\n\nStack traceback: \n\t[C]:7: in main chunk\n"
                      "\t[C]:5: in function 'g'\n\t[C]:2: in function 'f'\n\n", r.log)

    def test_modules_and_script_text(self):
        files = {"main.lua": 'local a, b = require("m.lua")\nlog(a .. b)\nrequire("m.lua")\n'
                             'require("bad.lua")\nlog("after")',
                 "m.lua": 'log("m ran")\nreturn 1, 2',
                 "bad.lua": "x = = 1"}
        r = self.run_game(files)
        self.assertSubsequence([INFO + "Loading m.lua", INFO + "m ran", INFO + "12", INFO + "Loading m.lua",
                                INFO + "m ran", INFO + "Loading bad.lua"], r.loglines)
        self.assertNotIn(INFO + "after", r.loglines)
        self.assertEqual(count_err(r), 1)
        self.assertIn("\nERR require failed: [string \"bad.lua\"]:1: unexpected symbol near '='\n\n"
                      "Stack traceback: \n\t%s:4: in main chunk\n\n" % MAIN, r.log)
        # A module is found in the package by the name a game writes, as on
        # disk: the exact name first, then with ".lua" added. A name found
        # neither way is the disk lookup's one report.
        r = self.run_game({"main.lua": 'log(require("util") .. require("lib/x") .. require("util.lua"))\n'
                                       'log(require("data.txt"))\nrequire("m")\nlog("after")',
                           "util.lua": 'return "u"', "util": 'return "exact"', "lib/x.lua": 'return "x"',
                           "util.lua.lua": 'return "never"', "data.txt": 'return "t"', "m.lua.x": "return 1"})
        self.assertSubsequence([INFO + "exactxu", INFO + "t"], r.loglines)
        self.assertNotIn(INFO + "after", r.loglines)
        self.assertEqual(count_err(r), 1)
        self.assertIn("\nERR Could not find 'm.lua'.\n\nStack traceback: \n\t%s:3: in main chunk\n\n" % MAIN, r.log)
        self.assertEqual(len(r.boxes), 1)
        # An error in a module found with ".lua" added names it by that name.
        r = self.run_game({"main.lua": 'require("bad")', "bad.lua": "x = = 1"})
        self.assertIn("\nERR require failed: [string \"bad.lua\"]:1: unexpected symbol near '='\n", r.log)

    def test_frame_step_recursing_from_update_ends_in_an_error(self):
        r = self.run_game({"main.lua": "fpslimit(0)\nfunction _update() pimlo_step() end"}, timeout=120)
        self.assertEqual(r.status, 0)
        self.assertEqual(count_err(r), 1)
        self.assertIn("\nERR C stack overflow\n\nStack traceback: \n", r.log)
        self.assertEqual(r.log.count("Stack traceback:"), 1)  # not once more for every call it unwound
        self.assertEqual(len(r.boxes), 1)
        self.assertEqual(r.loglines[-1], INFO + "Ending Log.")

    def test_endless_recursion_names_its_line_in_every_entry_point(self):
        # The script engine's own stack overflow, which leaves no room to
        # report it where it falls, and falls elsewhere as the JIT's choices
        # go: every run names the line of the call that recursed, with the
        # game's frames, the innermost eleven and the outermost ten around a
        # "...", the last of them the entry point's.
        def report(line, outer):
            f = "\t%s:%d: in function 'f'\n" % (MAIN, line)
            return ("ERR %s:%d: stack overflow\n\nStack traceback: \n\t%s:%s\n" % (MAIN, line, MAIN, outer) +
                    f * 9 + "\t...\n" + f * 11 + "\n")
        recurse = "local function f() return 1 + f() end"
        for where, code, expected in [
                ("main chunk", 'log("x")\nlocal function f()\n  return 1 + f()\nend\nf()',
                 report(3, "5: in main chunk")),
                ("_init", "function _init()\n  %s\n  f()\nend" % recurse, report(2, "3: in function <%s:1>" % MAIN)),
                ("_update", "function _update()\n  %s\n  f()\nend" % recurse,
                 report(2, "3: in function <%s:1>" % MAIN)),
                ("_draw", "function _draw()\n  %s\n  f()\nend" % recurse, report(2, "3: in function <%s:1>" % MAIN)),
                ("_shutdown", "function _update() reset() end\nfunction _shutdown()\n  %s\n  f()\nend" % recurse,
                 report(3, "4: in function <%s:2>" % MAIN))]:
            for run in range(3):
                with self.subTest(where, run=run):
                    r = self.run_game({"main.lua": code})
                    self.assertEqual(r.status, 0, r.stderr[-2000:])
                    self.assertEqual(count_err(r), 1, r.log)
                    self.assertIn("\n" + expected, r.log)
                    self.assertEqual(len(r.boxes), 1)

    def test_endless_recursion_with_large_frames_ends_in_an_error(self):
        # Frames too large for foreach's bound to come first: the script
        # engine's own stack overflow, raised where it leaves little trace of
        # the frame that overflowed, still ends in one report, not a crash,
        # at the game's line that recursed, whether the overflow falls inside
        # foreach or on entering the game's function.
        def many(n):
            return " ".join("local a%d = %d" % (i, i) for i in range(n))
        for what, code in [("foreach, 60 locals", "local function r() %s foreach({1}, r) end\nr()" % many(60)),
                           ("foreach, 90 locals", "local function r() %s foreach({1}, r) end\nr()" % many(90)),
                           ("plain", "local function r() %s r() end\nr()" % many(90))]:
            with self.subTest(what):
                r = self.run_game({"main.lua": code})
                self.assertEqual(r.status, 0, r.stderr[-2000:])
                self.assertEqual(count_err(r), 1)
                self.assertIn('\nERR %s:1: stack overflow\n\nStack traceback: \n\t%s:2: in main chunk\n' % (MAIN, MAIN),
                              r.log)
                self.assertEqual(len(r.boxes), 1)
                self.assertEqual(r.loglines[-1], INFO + "Ending Log.")

    def test_fatal_stops_exit_with_status_one(self):
        for call, line in [('abort("bye")', "ABORT bye"), ('assert(false, "boom")', "ABORT Assert Failed: boom"),
                           ("assert(nil)", "ABORT Assert Failed: ")]:
            with self.subTest(call):
                # _shutdown raises while shut-down runs from inside the script.
                r = self.run_game({"main.lua": 'assert(0)\nfunction _shutdown() rlog("in shutdown") end\n'
                                               'function _update() %s log("after") end' % call})
                self.assertEqual(r.status, 1)
                self.assertNotIn(INFO + "after", r.loglines)
                i = r.loglines.index(line)
                self.assertEqual(r.loglines[i + 1:i + 3], [INFO, INFO + "Initiating shutdown."])
                self.assertIn("\nERR in shutdown\n", r.log)
                self.assertEqual(r.loglines[-2:], [INFO + "All systems shut down.", INFO + "Ending Log."])


class Loading(EngineTest):
    def test_main_script_that_cannot_load_ends_the_application(self):
        # Nothing would ever run or open a window: after its one report the
        # engine quits by itself, and the box also reaches standard error.
        dump = bytearray(b"\x1bLJ\x02" + bytes(range(40)))
        cases = [
            ("syntax", {"main.lua": "log('x')\nx = = 2"}, "main.lua",
             "ERR [string \"main.lua\"]:2: unexpected symbol near '='"),
            ("bytecode", {"main.lua": bytes(dump)}, "main.lua",
             "ERR 'main.lua' is precompiled bytecode: only script source can be loaded."),
            ("missing", None, "other.lua", "ERR Could not find 'other.lua'."),
        ]
        for what, files, main_name, err in cases:
            with self.subTest(what):
                # The packer refuses a game without its main script.
                package = pack_header(b"test", b"pimlo", main_name.encode(), self._tmp) if files is None else None
                r = self.run_game(files, package=package, main=main_name, timeout=30)
                self.assertEqual(r.status, 0)
                self.assertEqual(count_err(r), 1, r.log)
                self.assertEqual(len(r.boxes), 1)
                self.assertNotIn(INFO + "x", r.loglines)
                self.assertIn(INFO + "Running...", r.loglines)
                i = r.loglines.index(err)
                self.assertEqual(r.loglines[i + 1:i + 3], [INFO + "Quitting required.", INFO + "main loop exit"])
                # Not a stop: no crash log.
                self.assertEqual([f for f in os.listdir(r.pref) if f.startswith("crash_log")], [])
                title, body = r.boxes[0]
                self.assertIn(title + "\n" + body + "\n", r.stderr)

    def test_start_up_failure_reaches_standard_error(self):
        # No package and no display: the reason is not only in the box.
        r = self.run_game(timeout=30)
        self.assertEqual(r.status, 1)
        self.assertIn("Error while loading project\nCould not read 'data.pmk': No such file or directory.\n",
                      r.stderr)

    def test_package_without_main_script_name(self):
        r = self.run_game({"main.lua": "rlog('ran')"}, main="")
        self.assertEqual(r.status, 0)
        self.assertEqual(count_err(r), 1)
        self.assertIn("ERR Can't run: nothing is loaded.", r.loglines)
        self.assertNotIn(INFO + "Running...", r.loglines)
        i = r.loglines.index("ERR Can't run: nothing is loaded.")
        self.assertEqual(r.loglines[i + 1:i + 3], [INFO + "Quitting required.", INFO + "main loop exit"])


class Environment(EngineTest):
    def test_sandbox_inventory(self):
        # The standard names the sandbox drops are gone in a real game; the
        # registration of every family is checked by the unit test.
        dropped = ("pcall xpcall select next tostring tonumber loadstring loadfile dofile collectgarbage rawequal "
                   "newproxy gcinfo module _VERSION string table math os io debug bit jit coroutine package "
                   "is_table").split()
        r = self.run_game({"main.lua": 'for _, k in ipairs({%s}) do if rawget(_G, k) ~= nil then log("G " .. k) end end\n'
                                       % ", ".join('"%s"' % k for k in dropped) +
                                       'log(type(string) .. type(pcall) .. type(coroutine) .. type(print))\n'
                                       'log(("abc"):upper() .. #EXE_ARGS .. type(EXE_ARGS[0]))\nstop()'})
        self.assertEqual([l for l in r.loglines if l.startswith(INFO + "G ")], [])
        self.assertIn(INFO + "nilnilnilfunction", r.loglines)  # print is the engine's
        self.assertIn(INFO + "ABC0string", r.loglines)

    def test_argument_conversions(self):
        cases = [
            ("hex(5, nil)", "0x5"), ("hex(5)", "0x05"), ("hex(255, false)", "0xFF"), ("hex(15, true, false)", "0F"),
            ("hex(-1)", "0xFFFFFFFF"), ("hex(4294967295)", "0xFFFFFFFF"), ("hex('12')", "0x0C"),
            ("hex('abc')", "0x00"), ("hex(-7.9)", "0xFFFFFFF9"), ("flr('12.5')", "12"), ("flr('abc')", "0"),
            ("flr({})", "0"), ("flr(true)", "0"), ("min(nil, 1)", "0"), ("warp(0, 0.75)", "-0.25"), ("lerp(2, 4, nil)", "2"),
            ("dist(0, 0, 3)", "0"), ("dist(3, 4)", "5"), ("mid(3, 1, 2)", "2"), ("tostr(1e20)", "1e+20"),
            ("rnd({})", "[nil]"), ("rnd({'a'})", "a"), ("ord('')", "[nil]"),
        ]
        code = "".join("log(%s)\n" % c for c, _ in cases) + \
            "log(nil)\nlog({})\nlog(1, 2)\nlog(0.5)\nwlog(true)\nlog()\nstop()"
        r = self.run_game({"main.lua": code})
        got = [l for l in r.loglines if l.startswith(INFO) or l.startswith(WARN)]
        start = got.index(INFO + "Loading main.lua") + 1
        want = [INFO + w for _, w in cases] + [INFO + "[nil]", INFO + "[table]", INFO + "1", INFO + "0.5",
                                               WARN + "true", INFO + "[nil]"]
        self.assertEqual(got[start:start + len(want)], want)

    def test_strict_globals_do_not_crash_the_engine(self):
        r = self.run_game({"main.lua": """
local n = 0
function _update() n = n + 1 if n == 3 then stop() end end
setmetatable(_G, {__index = function(t, k) error("undefined " .. k, 2) end})
"""})
        self.assertEqual(r.status, 0)
        self.assertNotIn("PANIC", r.stderr)
        self.assertEqual(count_err(r), 0)
        self.assertEqual(r.loglines[-1], INFO + "Ending Log.")


if __name__ == "__main__":
    main()
