-- The Lua 5.4 side of the game-style step of bench/compiled_code.cpp: 1,000 instances moved by
-- their speeds, wrapped at the room's edges, their hp worn down. The benchmark calls
-- step(frames); `lua5.4 step.lua` prints the time per instance over 2,000 frames.
local inst = {}
for i = 1, 1000 do inst[i] = {x = i, y = i * 2, hspeed = 1.5, vspeed = -0.5, hp = 10} end

function step(frames)
  for f = 1, frames do
    for i = 1, 1000 do
      local s = inst[i]
      s.x = s.x + s.hspeed
      s.y = s.y + s.vspeed
      if s.x > 640 then s.x = 0 end
      if s.y < 0 then s.y = 480 end
      s.hp = math.max(0, s.hp - 0.001)
    end
  end
end

if arg then
  local t = os.clock()
  step(2000)
  print(string.format("step: %.2f ns per instance", (os.clock() - t) / 2e6 * 1e9))
end
