-- pimlo demo: a small scene in a window. Critters walk and bounce (mirrored
-- by their direction), coins spin (rotated and scaled sprites), hills are
-- filled triangles with a fill pattern, the sun is a patterned circle, and
-- the camera shakes when a critter lands. The named button "jump" (space, up,
-- a click or a controller's A) makes every critter leap with a sound, and a
-- line of text counts the leaps. Close the window to quit.

local W, H = 160, 90

-- Two 8 x 8 sprites side by side, one hexadecimal digit per pixel (pico8
-- colours): a critter and a coin. Colour 0 is transparent.
local sheet = "h16:" ..
  "00088000000aa000" ..
  "0087780000a99a00" ..
  "087777800a9aa9a0" ..
  "87c77c78a9a99a9a" ..
  "87777778a9a99a9a" ..
  "087667800a9aa9a0" ..
  "0080080000a99a00" ..
  "08000080000aa000"

local critters, coins, stars = {}, {}, {}
local shake, frames, leaps = 0, 0, 0

function _init()
  srand(7)
  newwin("pimlo demo", W, H, 4)
  palette("pico8")
  newsrf(sheet, "sheet")
  spritesheet("sheet")
  -- One button, several inputs: keys, a mouse button and a controller button.
  controls("jump>k:space,k:up,m:lb,c:a")
  newsfx("blip.wav", "blip")
  for i = 1, 6 do
    add(critters, {x = rnd(W - 8), y = rnd(40), dx = rnd(1.2) + 0.3, dy = 0})
  end
  for i = 1, 5 do add(coins, {x = 16 + i * 24, y = 20 + rnd(20), a = rnd(1)}) end
  for i = 1, 40 do add(stars, {x = irnd(W), y = irnd(50), c = irnd(3) == 0 and 7 or 6}) end
end

local ground = 74

function _update()
  frames = frames + 1
  if btnp("jump") then
    leaps = leaps + 1
    for c in all(critters) do c.dy = -4 end
    sfx("blip")
  end
  for c in all(critters) do
    c.x = c.x + c.dx
    if c.x < 0 or c.x > W - 8 then c.dx = -c.dx end
    c.dy = c.dy + 0.15
    c.y = c.y + c.dy
    if c.y > ground - 8 then
      c.y = ground - 8
      c.dy = -2.5 - rnd(1.5)
      shake = 3
    end
  end
  for k in all(coins) do k.a = k.a + 0.01 end
  if shake > 0 then shake = shake - 0.25 end
  -- One picture for whoever runs the demo without a display.
  if frames == 30 then srfshot("pimlo_demo", 4) end
end

function _draw()
  cls(1)
  camera(flr(rnd(shake * 2) - shake), 0)
  for s in all(stars) do pset(s.x, s.y, s.c) end
  -- Sun with a checkered glow, then the hills.
  fillp(0x5A5A, true)
  circfill(128, 22, 14, 9)
  fillp()
  circfill(128, 22, 9, 10)
  fillp(0xA5A5, false)
  trifill(-10, ground, 40, 40, 90, ground, 0x0503)
  trifill(60, ground, 115, 34, 170, ground, 0x0503)
  fillp()
  rectfill(-4, ground, W + 4, H, 3)
  line(-4, ground, W + 4, ground, 11)
  -- Coins spin about their centres, growing and shrinking as they turn.
  for k in all(coins) do
    local s = 1 + 0.25 * sin(k.a * 2)
    aspr(1, k.x, k.y + 3 * sin(k.a), k.a, 1, 1, s, s)
  end
  -- Critters face where they walk.
  for c in all(critters) do
    spr(0, c.x, c.y, 1, 1, c.dx < 0, false)
  end
  camera()
  -- Text in the default font: y is the top of the line.
  print("pimlo demo", 18, 4, 7)
  print("space: jump  leaps: " .. leaps, 4, H - 10, 0x0007)
  rect(0, 0, W - 1, H - 1, 13)
  circ(8, 8, 4 + 2 * sin(t()), 12)
  tri(150, 4, 156, 12, 144, 12, 8)
end
