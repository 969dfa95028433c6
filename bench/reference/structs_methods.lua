-- The Lua 5.4 side of bench/structs_methods.cpp: the same operations, each in a loop of n.

function struct_literal(n)
  for i = 1, n do
    local t = {a = 1, b = 2, c = 3, d = 4}
  end
end

local base = {shared = 1}
local middle = setmetatable({}, {__index = base})
local object = setmetatable({}, {__index = middle})
function object:f(x)
  return self.shared + x
end

function method_call(n)
  local o, sum = object, 0
  for i = 1, n do
    sum = sum + o:f(i)
  end
  return sum
end

function to_number(n)
  local text, sum = " 12.5 ", 0
  for i = 1, n do
    sum = sum + tonumber(text)
  end
  return sum
end

local function third(x) error(x) end
local function second(x) third(x) end
local function first(x) second(x) end

function throw_catch(n)
  for i = 1, n do
    pcall(first, i)
  end
end
