-- pimlo demo. It grows with the engine: for now it has no window to draw in,
-- so it shows the program life in the log and ends itself after two seconds.

local frames = 0
local bounces = 0
local ball = {x = 40, y = 20, dx = 1.5, dy = 0.75}
local trail = {}

function _init()
  srand(2024)
  fpslimit(60)
  log("pimlo demo: " .. (IN_EXPORT and "packed" or "from disk") .. ", started by " .. tostr(EXE_ARGS[0]))
  local lang, country = syslang()
  log("Language: " .. tostr(lang) .. ", country: " .. tostr(country))
end

function _update()
  frames = frames + 1
  ball.x = ball.x + ball.dx
  ball.y = ball.y + ball.dy
  if ball.x < 0 or ball.x > 160 then ball.dx = -ball.dx bounces = bounces + 1 end
  if ball.y < 0 or ball.y > 120 then ball.dy = -ball.dy bounces = bounces + 1 end
  add(trail, {x = flr(ball.x), y = flr(ball.y)})
  if #trail > 8 then deli(trail, 1) end
  if t() >= 2 then
    local s, m, h = ltime()
    log(format("%d frames at %.1f fps, %d bounces, now %02d:%02d:%02d", frames, fps(), bounces, h, m, s))
    log("A random pick: " .. rnd({"apple", "pear", "plum"}) .. "; hex of 48879: " .. hex(48879))
    stop()
  end
end

function _draw()
  -- Drawing lands later; the trail is what will be drawn.
  local n = 0
  foreach(trail, function(p) n = n + dist(p.x, p.y, ball.x, ball.y) end)
end

-- Called when the game is closed from outside (a stopped program gets none).
function _shutdown()
  log("Goodbye after " .. frames .. " frames.")
end
