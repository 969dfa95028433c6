-- array: fill 10^6 elements, then sum them
local t0 = os.clock()
local n = 1000000
local a = {}
for i = 0, n - 1 do a[i + 1] = i * 2 end
local s = 0
for i = 0, n - 1 do s = s + a[i + 1] end
print(string.format("array sum = %d  %.3f s", s, os.clock() - t0))
