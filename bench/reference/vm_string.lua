-- string: count appends of one character
function run(count)
  local s = ""
  for i = 1, count do s = s .. "x" end
  return #s
end
