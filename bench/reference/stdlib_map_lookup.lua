-- The baseline of ds_map_find_value: a table of 1,000 string keys "key1".."key1000" looked up
-- by key, the keys taken in turn from a prepared list as the runner's side takes them.
local map = {}
local keys = {}
for i = 1, 1000 do
  keys[i] = "key" .. i
  map[keys[i]] = i
end

function lookups(n)
  local sum = 0
  for i = 0, n - 1 do
    sum = sum + map[keys[i % 1000 + 1]]
  end
  return sum
end
