-- array: fill count elements in ascending order, then sum them
function run(count)
  local a = {}
  for i = 0, count - 1 do a[i + 1] = i * 2 end
  local s = 0
  for i = 0, count - 1 do s = s + a[i + 1] end
  return s
end
