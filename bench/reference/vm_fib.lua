-- fib: about 7.05 million calls
local function fib(n)
  if n < 2 then return n end
  return fib(n - 1) + fib(n - 2)
end
local t0 = os.clock()
local r = fib(32)
print(string.format("fib(32) = %d  %.3f s", r, os.clock() - t0))
