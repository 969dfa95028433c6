-- loop: count iterations with a real accumulator
function run(count)
  local sum = 0.0
  local i = 0
  while i < count do
    sum = sum + i * 0.5
    i = i + 1
  end
  return sum
end
