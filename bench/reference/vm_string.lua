-- string: 10^5 appends of one character
local t0 = os.clock()
local s = ""
for i = 1, 100000 do s = s .. "x" end
print(string.format("string length = %d  %.3f s", #s, os.clock() - t0))
