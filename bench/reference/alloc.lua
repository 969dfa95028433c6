-- The Lua 5.4 side of the small-struct workload of bench/garbage_collector.cpp: small tables,
-- made and dropped. The benchmark calls small_tables(count); `lua5.4 alloc.lua` prints the time
-- per table over 2,000,000.
local keep

function small_tables(count)
  for i = 1, count do
    local s = {a = i, b = 2, c = 3}
    if i % 1000 == 0 then keep = s end
  end
end

if arg then
  local t = os.clock()
  small_tables(2000000)
  print(string.format("small table: %.1f ns", (os.clock() - t) / 2e6 * 1e9))
end
