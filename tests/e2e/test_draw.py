"""Drawing script API end to end: overloads chosen by argument count and
type, colour words and indices keeping their low bits, palette return
shapes and unsigned colour lists, surface forms and queries, sprites through
the bindings, all read back with pget, sget and expsrf in a packed game."""
import os
import struct

from harness import EngineTest, INFO, WARN, main

CHECKS = r"""
local function R(name, ...)
  local t = {}
  for i = 1, select_n(...) do t[#t + 1] = tostr((select_i(i, ...))) end
  log("R " .. name .. " " .. table_concat(t, ","))
end
"""

# select and table.concat are not in the sandbox: small stand-ins.
PRELUDE = r"""
function select_n(...) return #{...} end
function select_i(i, ...) return ({...})[i] end
function table_concat(t, s)
  local out = ""
  for i, v in ipairs(t) do out = out .. (i > 1 and s or "") .. v end
  return out
end
""" + CHECKS

GAME = PRELUDE + r"""
-- colours and words
R("first", newsrf(8, 2, "t"))
target("t")
cls()
color(0x0C07) fillp(0xFFFF) pset(0, 0) fillp() pset(1, 0)
color(7, 12) fillp(0xFFFF, false) pset(2, 0) fillp(0xFFFF, nil) pset(3, 0)
color() pset(4, 0)
fillp()
pset(5, 0, 0x10207) fillp(0xFFFF) pset(6, 0) fillp()
R("words", pget(0, 0), pget(1, 0), pget(2, 0), pget(3, 0), pget(4, 0), pget(5, 0), pget(6, 0))
cls(257)
R("cls low bits", pget(0, 0), pget(7, 1))
cls(0)
color(0x0503) fillp(0xFFFF) pset(0, 0) fillp()
R("color with one argument is a word", pget(0, 0))
cls(7) cls(2^32 + 5) color(2^32 + 5) pset(1, 0) pal(2^32 + 5, 9) pset(2, 0, 0) pal()
R("colour indices and words are signed integers", pget(0, 0), pget(1, 0), pget(2, 0), rgb(2^32 + 255, 0, 0))
pal({[1] = 5, [2] = 6}) pset(0, 1, 1) pset(1, 1, 2) pal(1, 9, nil) pset(2, 1, 1) pal() pset(3, 1, 1)
R("pal forms", pget(0, 1), pget(1, 1), pget(2, 1), pget(3, 1))
camera(2, 0) pset(2, 1, 4) camera() tcamera(-1, 0) tcamera(-1, 0) pset(2, 1, 4) camera()
R("camera", pget(0, 1), pget(4, 1))
cls() clip(1, 0, 2, 2, nil) rectfill(0, 0, 7, 1, 8) clip()
R("clip four or five arguments", expsrf())
cls()
clip(0, 0, 1, 1) rectfill(0, 0, 7, 1, 9) clip()
R("clip", expsrf())

-- palettes
R("rgb", rgb(255, 0, 0))
R("hsv", hsv(0, 0, 33), hsv(0, 255, 255), hsv(128, 255, 255))
R("preset", palette("pico8"))
local p = palette()
R("palette()", #p, p[1], p[2])
R("list", palette({0xFF0000, 0x00FF00}))
R("not a palette", tostr(palette(5)))
R("rgb list", palette({rgb(255, 0, 0), hsv(85, 255, 255)}))
p = palette()
R("rgb list kept", #p, p[1], p[2])

-- surfaces
R("data", newsrf("h2:0123"))
R("at 256", newsrf(16, 16, 256))
R("srfmem", srfmem("2"))
R("named data", newsrf("h2:4567", "d"), newsrf("h2:89ab", 300))
R("srfsize", srfsize("d"))
R("srfsize missing", srfsize("nope"))
R("srfname", srfname())
target(nil)
R("target(nil)", srfname(), srfsize())
target("d")
R("expsrf", expsrf(), srfsize())
delsrf("d")
R("deleted target", srfname())

-- sprites
R("tiles", newsrf(16, 16, "tiles"))
target("tiles")
cls(0)
rectfill(0, 0, 7, 7, 3)
pset(0, 0, 5)
R("no sheet", tostr(spritesheet()))
spritesheet("tiles")
R("sheet", spritesheet())
R("sget", sget(0, 0), sget(1, 1), sget(100, 100), sget(-1, 0))
newsrf(24, 24, "screen")
target("screen")
cls(0)
spr(0, 0, 0, 2)
R("spr with w but no h draws nothing", expsrf() == "h24:" .. string_rep("0", 576))
spr(0, 4, 4)
local a = expsrf()
cls(0)
aspr(0, 8, 8, 0)
R("aspr angle 0 is spr by the centre", expsrf() == a)
cls(0)
spr(0, 4, 8)
a = expsrf()
cls(0)
aspr(0, 8, 8, 0, 1, 1, 1, 1, 4)
local b = expsrf()
cls(0)
asspr(0, 0, 8, 8, 8, 8, 0, 1, 1, 4)
R("nine and ten arguments read a missing anchor y as 0", b == a, expsrf() == a)
cls(0)
sspr(0, 0, 8, 8, 0, 0, 16)
R("sspr with w but no h draws nothing", pget(0, 0))
sspr(0, 0, 8, 8, 0, 0, 16, 16)
R("sspr scaled", pget(0, 0), pget(1, 1), pget(2, 2), pget(15, 15), pget(16, 16))
cls(0)
palt(3, true) spr(0, 0, 0) R("palt(c, true)", pget(0, 0), pget(1, 1))
palt(3) spr(0, 0, 0) R("palt(c)", pget(1, 1))
palt() palt(5, nil) sfillp(3, 0xFFFF, 0x0403) spr(0, 0, 0) R("sfillp", pget(0, 0), pget(1, 1))
sfillp() spr(0, 0, 0) R("sfillp()", pget(1, 1))
sfillp(3) cls(0) spr(0, 0, 0) R("sfillp(c) reads missing ones as 0", pget(1, 1))
sfillp()
sset(1, 1, 7) sset(-1, 0, 9)
R("sset", sget(1, 1))
sprgrid(16)
sprgrid()
R("spr -1 reads unsigned", pcall_free_spr())
stop()
"""

HELPERS = r"""
function string_rep(s, n)
  local out = ""
  for i = 1, n do out = out .. s end
  return out
end
function pcall_free_spr()
  cls(0)
  spr(-1, 0, 0)
  return pget(0, 0)
end
"""

EXPECTED = {
    "first": "t",
    "tiles": "tiles",
    "words": "12,7,12,12,0,7,2",
    "cls low bits": "1,1",
    "color with one argument is a word": "5",
    "colour indices and words are signed integers": "0,0,9,4278190080",
    "pal forms": "5,6,9,1",
    "camera": "4,4",
    "clip four or five arguments": "h8:0880000008800000",
    "clip": "h8:9000000000000000",
    "rgb": "4294901760",
    "hsv": "4280295456,4294901760,4278255615",
    "preset": "16",
    "palette()": "16,0,1911635",
    "list": "2",
    "not a palette": "nil",
    "rgb list": "2",
    "rgb list kept": "2,16711680,130816",
    "data": "1",
    "at 256": "2",
    "srfmem": "256,256,_pimlo_",
    "named data": "d,3",
    "srfsize": "2,2",
    "srfsize missing": "0,0",
    "srfname": "t",
    "target(nil)": "pixel,1,1",
    "expsrf": "h2:4567,2,2",
    "deleted target": "pixel",
    "no sheet": "nil",
    "sheet": "tiles",
    "sget": "5,3,0,0",
    "spr with w but no h draws nothing": "true",
    "aspr angle 0 is spr by the centre": "true",
    "nine and ten arguments read a missing anchor y as 0": "true,true",
    "sspr with w but no h draws nothing": "0",
    "sspr scaled": "5,5,3,3,0",
    "palt(c, true)": "5,0",
    "palt(c)": "3",
    "sfillp": "5,4",
    "sfillp()": "3",
    "sfillp(c) reads missing ones as 0": "0",
    "sset": "7",
    "spr -1 reads unsigned": "0",
}


class DrawApi(EngineTest):
    def test_bindings(self):
        r = self.run_game({"main.lua": HELPERS + GAME})
        got = {}
        for line in r.loglines:
            if line.startswith(INFO + "R "):
                name, _, value = line[len(INFO) + 2:].rpartition(" ")
                got[name] = value
        self.assertEqual(got, EXPECTED, "\n".join(r.loglines[-30:]))
        self.assertIn(WARN + "sprgrid(w,h) arguments cannot be 0.", r.loglines)
        self.assertNotIn("ERR", "".join(l[:4] for l in r.loglines))

    def test_error_reports_stop_the_program(self):
        cases = [
            ("spritesheet('nope')", "ERR Cannot set inexistent surface 'nope' as spritesheet."),
            ("palette({})", "ERR Cannot use an empty palette."),
            ("target('nope')", "ERR Cannot target inexistant surface 'nope'."),
        ]
        for code, line in cases:
            with self.subTest(code=code):
                r = self.run_game({"main.lua": code + "\nlog('after')\nstop()"})
                self.assertTrue(any(l.startswith(line) for l in r.loglines), r.loglines)
                self.assertNotIn(INFO + "after", r.loglines)


class Demo(EngineTest):
    def test_demo_scene_runs_and_takes_its_picture(self):
        demo = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples", "demo")
        files = {}
        for name in os.listdir(demo):  # main.lua and its sound
            with open(os.path.join(demo, name), "rb") as f:
                files[name] = f.read()
        # The demo runs until its window is closed: once its picture is saved,
        # it is asked to quit.
        r = self.run_game(files, title="pimlo demo", window=True, until=INFO + "Saved srfshot at ")
        self.assertEqual(r.status, 0, "\n".join(r.loglines[-20:]))
        self.assertFalse([l for l in r.loglines if l.startswith("ERR ")], "\n".join(r.loglines))
        shot = r.pref_file("pimlo_demo.png")
        self.assertTrue(shot and os.path.exists(shot), "\n".join(r.loglines))
        with open(shot, "rb") as f:
            head = f.read(24)
        self.assertEqual(struct.unpack(">II", head[16:24]), (640, 360))


if __name__ == "__main__":
    main()
