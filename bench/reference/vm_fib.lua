-- fib: fib(32) makes about 7.05 million calls
local function fib(n)
  if n < 2 then return n end
  return fib(n - 1) + fib(n - 2)
end

function run(n) return fib(n) end
