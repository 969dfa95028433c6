-- The baseline of array_sort: a fresh copy of 100,000 random reals sorted ascending with
-- table.sort; one operation is one copy and sort.
local source = {}
for i = 1, 100000 do
  source[i] = math.random()
end

function sort_copy(operations)
  for _ = 1, operations do
    local copy = {}
    for i = 1, #source do
      copy[i] = source[i]
    end
    table.sort(copy)
  end
  return operations
end
