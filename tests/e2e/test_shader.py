"""Screen shaders end to end, through the script API on the offscreen
driver's OpenGL 3.2 core: a shader from the game package with uniforms set
from tables, photographed and compared pixel for pixel (odd margins
included); a missing shader file that ends the script call leaving no
window behind; and, on the dummy driver where no OpenGL window can be made,
every shader request falling back to SDL rendering."""
from harness import EngineTest, INFO, main, read_png

LOOKUP = """#version 150 core
in vec2 texCoord;
out vec4 outColor;
uniform usampler2D screenData;
uniform vec3 palette[256];
uniform vec4 tint;
uniform ivec2 keep;
void main() {
  uint i = texture(screenData, texCoord).r;
  outColor = vec4(palette[i] * vec3(keep.x, keep.y, 1) + tint.rgb, 1.0);
}
"""


def read_rgba_png(path):
    """(width, height, rows of 0xRRGGBB) of an 8-bit RGBA PNG, every pixel
    opaque."""
    w, h, ctype, _, rows = read_png(path)
    assert ctype == 6, ctype
    for line in rows:
        assert all(line[x] == 255 for x in range(3, len(line), 4))
    return w, h, [[line[x] << 16 | line[x + 1] << 8 | line[x + 2] for x in range(0, len(line), 4)] for line in rows]


class Shaders(EngineTest):
    def test_shader_file_uniform_tables_and_shot(self):
        main_lua = """
log("made " .. tostr(newwin("s", 4, 2, 1, "fixed", "intscale", "fx.shader")))
palette({0x000000, 0xFF0000, 0x00FF00, 0x0000FF})
cls(0)
pset(0, 0, 1) pset(3, 0, 2) pset(0, 1, 3) pset(3, 1, 1)
shdri2("keep", {1, 0, 7})        -- two integers: the third is left over
shdrf4("tint", {0, 0, 0.2, 0, 1, 1, 1})  -- one vec4 of the seven numbers
flip()
srfshot("shot", 10, 7, true)
stop()
"""
        r = self.run_game({"main.lua": main_lua, "fx.shader": LOOKUP}, window=True)
        self.assertEqual(r.status, 0, r.log)
        self.assertIn(INFO + "made true", r.loglines)
        self.assertIn(INFO + "Got Core profile as requested.", r.loglines)
        self.assertFalse([l for l in r.loglines if "compiling" in l or l.startswith("ERR")], r.log)
        w, h, rows = read_rgba_png(r.pref_file("shot.png"))
        # 4 x 2 at scale 2 in 10 x 7: one column each side, one row below and
        # two above (GL places the picture from the bottom). Green is kept
        # out by keep = (1, 0); blue 0.2 is added everywhere in the picture.
        t = 0x000033
        screen = [[0xFF0000 | t, t, t, t], [0x0000FF, t, t, 0xFF0000 | t]]  # blue saturates
        want = [[0] * 10 for _ in range(7)]
        for y in range(4):
            for x in range(8):
                want[2 + y][1 + x] = screen[y // 2][x // 2]
        self.assertEqual((w, h), (10, 7))
        self.assertEqual(rows, want)

    def test_missing_shader_file_leaves_no_window(self):
        main_lua = """
newwin("s", 4, 2, 1, "fixed", "intscale", "gone.shader")
log("not reached")
"""
        r = self.run_game({"main.lua": main_lua}, window=True)
        self.assertEqual(r.status, 0, r.log)
        self.assertIn("ERR Could not load shader 'gone.shader'.", r.loglines)
        self.assertNotIn(INFO + "not reached", r.loglines)
        self.assertFalse([l for l in r.loglines if "s_screen" in l or "Deleting window" in l], r.log)
        self.assertEqual(len(r.boxes), 1)

    def test_no_opengl_windows_fall_back_to_sdl_rendering(self):
        main_lua = """
log("made " .. tostr(newwin("s", 4, 2, 1, "fixed", "intscale", "%s")))
shader("%s")
cls(1)
flip()
log("presented " .. winspec("smode"))
stop()
""" % (LOOKUP.replace("\n", "\\n"), LOOKUP.replace("\n", "\\n"))
        r = self.run_game({"main.lua": main_lua}, window=True,
                          env={"SDL_VIDEODRIVER": "dummy", "SDL_RENDER_DRIVER": "software"})
        self.assertEqual(r.status, 0, r.log)
        self.assertEqual(r.boxes, [])
        self.assertSubsequence([
            " !! Error while creating window with OpenGL shader, resorting to SDL rendering instead.",
            INFO + "Created new window 's'.",
            INFO + "made true",
            " !! Error while creating window with OpenGL shader, going back to SDL rendering instead.",
            INFO + "presented intscale",
        ], r.loglines)


if __name__ == "__main__":
    main()
