-- loop: 10^7 iterations with a real accumulator
local t0 = os.clock()
local sum = 0.0
local i = 0
while i < 10000000 do
  sum = sum + i * 0.5
  i = i + 1
end
print(string.format("loop sum = %.1f  %.3f s", sum, os.clock() - t0))
