"""The start-up splash end to end, on the engine's virtual clock: a game's
first window plays it inside newwin, with the log lines of its logo sheet,
and returns with the game's palette and draw state as the game left them
(its sprite sheet, camera, colours, draw map and fill pattern) and a clock
that starts again from 0 at 16 ms frames; a second window does not play it."""
from harness import EngineTest, INFO, main


class Splash(EngineTest):
    def test_first_window_plays_it_and_leaves_the_game_as_it_was(self):
        # The game's first rectfill draws with its own settings: camera (1, 1),
        # colours 7 and 8, 7 drawn as 9, and the opaque checkerboard 0x5A5A,
        # whose set bits (x + y odd, in target pixels) take the second colour.
        main_lua = """
palette("pico8")
fpslimit(30)
newsrf("h2:1234", "mine")
spritesheet("mine")
camera(1, 1)
color(7, 8)
pal(7, 9)
fillp(0x5A5A)
log("made " .. tostr(newwin("w", 128, 72)))
log("t " .. t() .. " palette " .. #palette() .. " sheet " .. tostr(spritesheet()))
rectfill(1, 1, 4, 2)
local function row(y)
  local s = ""
  for x = 1, 4 do s = s .. pget(x, y) end
  return s
end
log("rows " .. row(1) .. " " .. row(2))
local before = t()
newwin("second", 16, 16)
log("second after " .. (t() - before))
function _update()
  log("frame " .. dt())
  stop()
end
"""
        r = self.run_game({"main.lua": main_lua}, window=True)
        self.assertEqual(r.status, 0, r.log)
        self.assertEqual(r.boxes, [])
        self.assertSubsequence([
            INFO + "Created new window 'w'.",
            INFO + "Created the 96 x 24 surface '__boot_sheet__'.",
            INFO + "Deleted surface '__boot_sheet__'.",
            INFO + "made true",
            INFO + "t 0 palette 16 sheet mine",
            INFO + "rows 9898 8989",
            INFO + "Created new window 'second'.",
            INFO + "second after 0",
            INFO + "frame 0.016",
        ], r.loglines)
        self.assertEqual(r.loglines.count(INFO + "Created the 96 x 24 surface '__boot_sheet__'."), 1)


if __name__ == "__main__":
    main()
