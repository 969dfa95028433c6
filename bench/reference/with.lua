-- The Lua 5.4 side of the with and global workloads of bench/compiled_code.cpp: a with over
-- 1,000 instances (hits += 1 each) after two member updates of self, and a global read-add-write.
-- The benchmark calls with_1000(frames) and global_add(count); `lua5.4 with.lua` prints both.
local inst = {}
for i = 1, 1000 do inst[i] = {x = i, hp = 0, hits = 0} end

function with_1000(frames)
  for f = 1, frames do
    local s = inst[1]
    s.hp = s.hp - 1
    s.x = math.max(s.x, 1) + 1
    for i = 1, 1000 do local o = inst[i]; o.hits = o.hits + 1 end
  end
end

local g = {score = 0}

function global_add(count)
  for i = 1, count do g.score = g.score + 1 end
end

if arg then
  local t = os.clock()
  with_1000(30000)
  print(string.format("with-1000: %.2f ns per instance", (os.clock() - t) / 30000 / 1000 * 1e9))
  t = os.clock()
  global_add(10000000)
  print(string.format("global read-add-write: %.2f ns", (os.clock() - t) / 1e7 * 1e9))
end
