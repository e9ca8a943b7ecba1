"""Fonts and text through the script API in a packed game: newfnt's loaders
chosen by the first argument and their names and addresses by position,
faces and strips served from the package, fntspec reads, sets and unknown
keys, print's forms by argument count with value texts and colour words,
bprint and strwidth over UTF-16 units, and the error reports that end the
script call (invalid UTF-8 among them)."""
import os

from harness import EngineTest, INFO, main

HERE = os.path.dirname(os.path.abspath(__file__))
DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"


def data(path):
    with open(path, "rb") as f:
        return f.read()


# A 3 x 3 glyph 'a' and a raised 2 x 2 'b'; bitmap bytes D5 01 07.
SMALL = "1|61=0303000|62=0202FF2|D50107"

PRELUDE = r"""
function select_n(...) return #{...} end
local function R(name, ...)
  local t = {}
  for i, v in ipairs({...}) do t[i] = tostr(v) end
  local s = ""
  for i, v in ipairs(t) do s = s .. (i > 1 and "," or "") .. v end
  log("R " .. name .. " " .. s .. " #" .. select_n(...))
end
"""

GAME = PRELUDE + r"""
newsrf(64, 32, "t")
target("t")
cls(0)
-- loaders by the first argument, names and addresses by position
R("data", newfnt(SMALL))
R("data at", newfnt(SMALL, 3000), read(3000, 3))
R("data named at", newfnt(SMALL, "big", 3100), read(3100, 3))
newchk(64, "c")
R("explicit nil is address 0", newfnt(SMALL, nil), read(0, 3))
R("strip", newfnt("glyphs.png", "ABC", 8), read(8, 4))
R("strip named", newfnt("glyphs.png", "ABC", "strip", 20), read(20, 4))
chunk("_pimlo_")
R("face unnamed", newfnt("x.ttf", 8))
font("")
R("face unnamed spec", fntspec("name"), fntspec("h"))
R("face", newfnt("DejaVuSans.ttf", 12, "dv"))
font("dv")
R("face spec", fntspec("charcount"), fntspec("h"), fntspec("space"))
R("otf from the package", newfnt("face.otf", 10, "o"))
font("big")
R("spec", fntspec("name"), fntspec("charcount"), fntspec("dy"), fntspec("h"), fntspec("space"))
fntspec("dy", 3) fntspec("h", 7) fntspec("space", 300)
R("spec set", fntspec("dy"), fntspec("h"), fntspec("space"))
R("unknown keys", fntspec("bogus"), fntspec(5), type(fntspec(5)), fntspec("bogus", 1))
R("set gives nothing", fntspec("h", 9))
R("round trip", newfnt(expfnt(), "copy"))
font("copy")
R("copy", fntspec("charcount"), fntspec("space"), fntspec("h"))
delfnt("copy")
R("after delete", fntspec("name"))
font()
-- print by argument count
R("print()", print())
R("print(v)", print("hello"))
R("value texts", print(nil, 0, 0), print(true, 0, 0), print(12.5, 0, 0), print({}, 0, 0))
R("missing y", print("x", 10))
cls(0)
R("colour word", print("A", 0, 0, 0x10107))
local ink = 0
for y = 0, 9 do for x = 0, 5 do if pget(x, y) == 7 then ink = ink + 1 end end end
R("drawn in 7", ink > 0)
pset(10, 10) fillp(0xFFFF) pset(11, 10) fillp()
R("colours kept", pget(10, 10), pget(11, 10))
R("strwidth", strwidth("😀"), strwidth("é"), strwidth(""), strwidth("abc"))
R("bprint", bprint("hello world", 0, 0, 40), bprint("hello world", 0, 0, 30), bprint("x"))
cls(0)
R("bprint colour", bprint("A", 0, 0, 30, 5), pget(2, 1) + pget(0, 2) + pget(4, 7) > 0)
stop()
"""

EXPECTED = {
    "data": "1 #1",
    "data at": "2,D50107 #2",
    "data named at": "big,D50107 #2",
    "explicit nil is address 0": "3,D50107 #2",
    "strip": "4,07550501 #2",
    "strip named": "strip,07550501 #2",
    "face unnamed": " #1",
    "face unnamed spec": ",8 #2",
    "face": "dv #1",
    "face spec": "5918,12,4 #3",
    "otf from the package": "o #1",
    "spec": "big,2,0,5,2 #5",
    "spec set": "3,7,44 #3",
    "unknown keys": "bogus,5,number #3",
    "set gives nothing": " #0",
    "round trip": "copy #1",
    "copy": "2,44,5 #3",
    "after delete": "default #1",
    "print()": " #0",
    "print(v)": " #0",
    "value texts": "30,24,24,42 #4",
    "missing y": "16 #1",
    "colour word": "6 #1",
    "drawn in 7": "true #1",
    "colours kept": "7,1 #2",
    "strwidth": "12,6,0,18 #4",
    "bprint": "24,36,36 #3",  # an empty box steps down to the clip's bottom
    "bprint colour": "12,true #2",
}


def files(main_lua, faces=True):
    strip = data(os.path.join(HERE, "..", "data", "text", "strip.png"))
    out = {"main.lua": "SMALL = %r\n" % SMALL + main_lua, "glyphs.png": strip}
    if faces and os.path.exists(DEJAVU):
        face = data(DEJAVU)
        out.update({"x.ttf": face, "DejaVuSans.ttf": face, "face.otf": face})
    return out


class TextApi(EngineTest):
    def test_bindings(self):
        if not os.path.exists(DEJAVU):
            self.skipTest("fonts-dejavu-core is not installed")
        r = self.run_game(files(GAME))
        got = {}
        for line in r.loglines:
            if line.startswith(INFO + "R "):
                name, _, value = line[len(INFO) + 2:].partition(" #")[0].rpartition(" ")
                got[name] = value + " #" + line.rpartition(" #")[2]
        self.assertEqual(got, EXPECTED, "\n".join(r.loglines[-40:]))
        self.assertNotIn("ERR", "".join(l[:4] for l in r.loglines))
        self.assertIn(INFO + "The 3 glyphs font 'strip' was loaded from glyphs.png", r.loglines)
        self.assertIn(INFO + "The 5918 glyphs font 'dv' was loaded from DejaVuSans.ttf", r.loglines)

    def test_error_reports_end_the_script_call(self):
        cases = [
            ("newfnt('font.PNG', 'x')", "ERR data format is wrong."),
            ("newfnt('glyphs.png', 'A', 'default')", "ERR Could not create font 'default': name is already taken."),
            ("newfnt('nothing.ttf', 8, 'n')", "ERR Could not find 'nothing.ttf'."),
            ("strwidth('\\195')", "ERR Text is not valid UTF-8 (byte 1)."),
            ("print('ok\\255', 0, 0)", "ERR Text is not valid UTF-8 (byte 3)."),
            ("bprint('\\226\\130', 0, 0, 10)", "ERR Text is not valid UTF-8 (byte 1)."),
            ("newfnt('glyphs.png', '\\237\\160\\128')",
             "ERR Text is not valid UTF-8 (byte 1)."),
            ("fntspec('')", "ERR Please use a valid specification for fntspec() call."),
            ("fntspec({})", "ERR Please use a valid specification for fntspec() call."),
            ("font(nil)", "ERR Cannot use inexistant font ''."),
            ("delfnt('default') print('a', 0, 0)", "ERR Attempt to draw text but no font is set."),
            ("delfnt('default') fntspec('h', 3)", "ERR No font is set."),
        ]
        for code, line in cases:
            with self.subTest(code=code):
                r = self.run_game(files(code + "\nlog('after')\nstop()", faces=False))
                self.assertTrue(any(l.startswith(line) for l in r.loglines), "\n".join(r.loglines[-15:]))
                self.assertNotIn(INFO + "after", r.loglines)

    def test_reset_remakes_the_default_font_in_the_engine_chunk(self):
        # The game's own chunk is current across the reset: its bytes stay.
        r = self.run_game({"main.lua": """
if chkinfo() ~= "save" then
  newchk(8, "save")
  write(0, "0102030405060708")
  delfnt("default")
  reset() run()
else
  log("R " .. chkinfo() .. " " .. read(0, 100) .. " " .. fntspec("name") .. " " .. strwidth("ab"))
  stop()
end
"""})
        self.assertIn(INFO + "R save 0102030405060708 default 12", r.loglines, "\n".join(r.loglines[-20:]))


if __name__ == "__main__":
    main()
