-- The baseline of string building: 100 texts "x={0} y={1}" filled with i and i * 0.5 formatted
-- with two decimals in a field of one digit, collected in a table and joined; one operation is
-- the joined text.
function build(operations)
  local length = 0
  for _ = 1, operations do
    local texts = {}
    for i = 0, 99 do
      local formatted = string.format("%4.2f", i * 0.5)
      texts[i + 1] = string.gsub("x={0} y={1}", "{(%d)}", { ["0"] = tostring(i), ["1"] = formatted })
    end
    length = length + #table.concat(texts, ",")
  end
  return length
end
