-- The Lua 5.4 side of the append workload of bench/compiled_code.cpp: ascending appends to one
-- new array. The benchmark calls append(count); `lua5.4 append.lua` prints the time per append
-- over 10^6.
function append(count)
  local t = {}
  for i = 1, count do t[#t + 1] = i end
  return #t
end

if arg then
  local t = os.clock()
  append(1000000)
  print(string.format("append: %.2f ns", (os.clock() - t) / 1e6 * 1e9))
end
