"""Graphics end to end: windows in every screen mode, screenshots compared
pixel for pixel with reference PNGs, PNG palettes and surfaces from the game
package with a nearest-colour tie, data-string round trips, a "resize" window
shrunk below its scale and grown, and the window API's refusals."""
import os
import struct
import zlib

from harness import EngineTest, INFO, main

DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "gfx")


def data(name):
    with open(os.path.join(DATA, name), "rb") as f:
        return f.read()


def read_indexed_png(path):
    """(width, height, palette as 0xRRGGBB list, rows of indices) of an
    8-bit paletted PNG, decoded here independently of the engine."""
    raw = open(path, "rb").read()
    assert raw[:8] == b"\x89PNG\r\n\x1a\n"
    pos, idat, plte = 8, b"", []
    while pos < len(raw):
        n, kind = struct.unpack(">I4s", raw[pos:pos + 8])
        body = raw[pos + 8:pos + 8 + n]
        pos += 12 + n
        if kind == b"IHDR":
            w, h, depth, ctype = struct.unpack(">IIBB", body[:10])
            assert (depth, ctype) == (8, 3), (depth, ctype)
        elif kind == b"PLTE":
            plte = [body[i] << 16 | body[i + 1] << 8 | body[i + 2] for i in range(0, n, 3)]
        elif kind == b"IDAT":
            idat += body
    flat = zlib.decompress(idat)
    rows, prev = [], bytearray(w)
    for y in range(h):
        f = flat[y * (w + 1)]
        line = bytearray(flat[y * (w + 1) + 1:(y + 1) * (w + 1)])
        for x in range(w):
            a = line[x - 1] if x else 0
            b = prev[x]
            c = prev[x - 1] if x else 0
            if f == 1:
                line[x] = (line[x] + a) & 255
            elif f == 2:
                line[x] = (line[x] + b) & 255
            elif f == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pr = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[x] = (line[x] + pr) & 255
        rows.append(bytes(line))
        prev = line
    return w, h, plte, rows


class Windows(EngineTest):
    def test_screen_modes_and_queries(self):
        main_lua = """
log("made " .. tostr(newwin("game", 160, 90)))
local x, y, w, h = winspec("lay")
log("lay " .. w .. " " .. h)
log("wmode " .. winspec("wmode") .. " name " .. winspec("name") .. " title " .. winspec("title"))
local sw, sh = winspec("screen")
log("screen " .. sw .. " " .. sh)
winspec("lay", 0, 0, 400, 300)
for _, m in ipairs({"stretch", "intscale", "scale", "fixed", "resize"}) do
  winspec("smode", m, 2, 2)
  local t, sx, sy = winspec("smode")
  log("smode " .. t .. " " .. sx .. " " .. sy)
  flip()
end
winspec("smode", "fixed")
local t, sx, sy = winspec("smode")
log("default " .. t .. " " .. sx .. " " .. sy)
log("overlay " .. tostr(winspec("overlay")) .. " trsp " .. winspec("trsp"))
log("srfname " .. tostr(srfname()))
newwin("second", 8, 8, 1, "fixed", "stretch")
log("current " .. winspec("name") .. " " .. winspec("wmode"))
delwin("second")
log("back " .. winspec("name"))
stop()
"""
        r = self.run_game(files={"main.lua": main_lua}, window=True)
        self.assertEqual(r.status, 0, r.log)
        self.assertEqual(r.boxes, [])
        self.assertSubsequence([
            INFO + "Created new window 'game'.",
            INFO + "made true",
            INFO + "lay 320 180",
            INFO + "wmode resize name game title game",
            INFO + "screen 160 90",
            INFO + "smode stretch 2.5 3.3333333333333",
            INFO + "smode intscale 2 2",
            INFO + "smode scale 2.5 2.5",
            INFO + "smode fixed 2 2",
            INFO + "smode resize 2 2",
            INFO + "default fixed 3 3",
            INFO + "overlay nil trsp -1",
            INFO + "srfname nil",
            INFO + "current second fixed",
            INFO + "Deleting window 'second'.",
            INFO + "back game",
        ], r.loglines)

    def test_api_refusals(self):
        main_lua = """
newwin("w", 8, 8)
winspec("fullscreen")
"""
        r = self.run_game(files={"main.lua": main_lua}, window=True)
        self.assertEqual(r.status, 0, r.log)
        self.assertIn("ERR 'fullscreen' is not a valid specification to get.", r.loglines)
        for code, message in [
            ('winspec("size", 1)', "ERR 'size' is not a valid specification to set."),
            ('winspec("")', "ERR Please use a valid specification for winspec() call."),
            ('winspec("trsp", 1, true)', "ERR Transparent windows are not supported on this OS."),
            ('window("nope")', "ERR Window 'nope' doesn't exist."),
            ('flip("nope")', "ERR Window 'nope' doesn't exist."),
            ('newwin("", 8, 8)', "ERR Could not create window: name cannot be empty."),
        ]:
            r = self.run_game(files={"main.lua": 'newwin("w", 8, 8)\n' + code}, window=True)
            self.assertEqual(r.status, 0, r.log)
            self.assertIn(message, r.loglines, code)

    def test_resize_window_shrunk_and_grown(self):
        main_lua = """
newwin("r", 10, 10, 2, "resize", "resize")
newsrf("h4:ABCD", "after", 300)
winspec("lay", 0, 0, 1, 1)
local w, h = winspec("screen")
log("shrunk " .. w .. " " .. h)
winspec("lay", 0, 0, 401, 300)
w, h = winspec("screen")
log("grown " .. w .. " " .. h)
local a = srfmem()
log("moved " .. tostr(a + w * h <= 300 or a >= 304))
target("after")
log("after " .. expsrf())
stop()
"""
        r = self.run_game(files={"main.lua": main_lua}, window=True)
        self.assertEqual(r.status, 0, r.log)
        self.assertEqual(r.boxes, [])
        self.assertSubsequence([INFO + "shrunk 1 1", INFO + "grown 200 150", INFO + "moved true",
                                INFO + "after h4:ABCD"], r.loglines)


class Screenshots(EngineTest):
    def test_intscale_shot_matches_reference(self):
        # The screen lies at address 50; a 13 x 1 surface at 49 overlaps it
        # and writes its 12 pixels through its data string.
        main_lua = """
newwin("s", 4, 3, 1, "fixed", "intscale", 50)
palette({0x000000, 0xFF0000, 0x00FF00})
newsrf("h13:0012345102201", "fill", 49)
pal(1, 2, true)
srfshot("shot", 10, 7)
srfshot("twice", 2)
srfshot("nothing")
stop()
"""
        r = self.run_game(files={"main.lua": main_lua}, window=True)
        self.assertEqual(r.status, 0, r.log)
        shot = r.pref_file("shot.png")
        self.assertIn(INFO + "Saved srfshot at " + shot, r.loglines)
        with open(os.path.join(r.root, "want.png"), "wb") as f:
            f.write(data("shot_intscale.png"))
        self.assertEqual(read_indexed_png(shot), read_indexed_png(os.path.join(r.root, "want.png")))
        w, h, plte, rows = read_indexed_png(r.pref_file("twice.png"))
        self.assertEqual((w, h, plte), (8, 6, [0x000000, 0xFF0000, 0x00FF00]))
        self.assertEqual(rows[0], bytes([0, 0, 2, 2, 2, 2, 0, 0]))
        self.assertFalse(os.path.exists(r.pref_file("nothing.png")))


class Palettes(EngineTest):
    def test_png_palette_surface_and_data_strings(self):
        main_lua = """
log("pal " .. palette("pal_rows.png"))
local p = palette()
log(format("%06X %06X %06X %06X", p[1], p[2], p[3], p[4]))
log("red " .. palette({rgb(255, 0, 0), hsv(0, 0, 33)}))
p = palette()
log(format("%06X %06X", p[1], p[2]))
palette({0x000000, 0x141414})
log(newsrf("tie.png", "img"))
target("img")
log(expsrf())
log(newsrf("2:0AFF1B2C", "a"))
target("a")
local e = expsrf()
newsrf(e, "b")
target("b")
log(e .. " " .. tostr(expsrf() == e))
local w, h = srfsize("b")
log("size " .. w .. " " .. h)
log(tostr(palette(5)))
stop()
"""
        r = self.run_game(files={"main.lua": main_lua, "pal_rows.png": data("pal_rows.png"),
                                 "tie.png": data("tie.png")})
        self.assertEqual(r.status, 0, r.log)
        self.assertSubsequence([
            INFO + "pal 4",
            INFO + "FF0000 00FF00 0000FF 010203",
            INFO + "red 2",
            INFO + "FF0000 202020",
            INFO + "Correctly loaded 'tie.png' into 'img' surface.",
            INFO + "img",
            INFO + "h4:0110",
            INFO + "a",
            INFO + "2:0AFF1B2C true",
            INFO + "size 2 2",
            INFO + "nil",
        ], r.loglines)


class SurfaceApi(EngineTest):
    def test_overloads_by_count_and_type(self):
        main_lua = """
local function mem(...) local a, s, c = srfmem(...) return a .. "," .. s .. "," .. c end
log("a " .. newsrf(16, 16, 256) .. " " .. mem("1"))
log("b " .. newsrf(2, 3, "tiles") .. " " .. mem("tiles"))
log("c " .. newsrf(4, 4, "placed", 600) .. " " .. mem("placed"))
log("d " .. newsrf("h2:0123", 700) .. " " .. mem("2"))
log("e " .. newsrf("h2:0123", "named") .. " " .. mem("named"))
log("f " .. newsrf("h2:0123", "at", 800) .. " " .. mem("at"))
log("g " .. newsrf(2, 2) .. " " .. mem("missing"))
target("tiles")
log("h " .. srfname() .. " " .. mem())
target(nil)
log("i " .. srfname())
local w, h = srfsize("missing")
log("j " .. w .. " " .. h)
log("k " .. rgb(255, 0, 0) .. " " .. hsv(0, 255, 255))
pal({[1] = 9, [300] = 2})
clip(0, 0, 4, 4, true)
color(0x0C07) color(7, 12) color()
camera(5, 5) tcamera(1, 1) camera()
log("l " .. newsrf("", "x"))
"""
        r = self.run_game(files={"main.lua": main_lua})
        self.assertEqual(r.status, 0, r.log)
        self.assertSubsequence([
            INFO + "a 1 256,256,_pimlo_",
            INFO + "b tiles 512,6,_pimlo_",  # past byte 0, the default font and "1"
            INFO + "c placed 600,16,_pimlo_",
            INFO + "d 2 700,4,_pimlo_",
            INFO + "e named 518,4,_pimlo_",
            INFO + "f at 800,4,_pimlo_",
            INFO + "g 3 0,0,",
            INFO + "h tiles 512,6,_pimlo_",
            INFO + "i pixel",
            INFO + "j 0 0",
            INFO + "k 4294901760 4294901760",
            "ERR Couldn't make surface 'x': data string is misformatted.",
        ], r.loglines)
        self.assertNotIn(INFO + "l ", r.loglines)  # the error report ended the main chunk


if __name__ == "__main__":
    main()
