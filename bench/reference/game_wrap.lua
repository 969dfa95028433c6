-- The Lua 5.4 side of bench/game_code.cpp's wrap: string_wrap as the game writes it, over the
-- longest dialogue page at 540 pixels, measuring with font 0's advances (DejaVu Sans at 14 px,
-- characters 32 to 126; kerning left out).

local advances = {
  [32] = 4, [33] = 6, [34] = 6, [35] = 12, [36] = 9, [37] = 13, [38] = 11, [39] = 4, [40] = 5,
  [41] = 5, [42] = 7, [43] = 12, [44] = 4, [45] = 5, [46] = 4, [47] = 5, [48] = 9, [49] = 9,
  [50] = 9, [51] = 9, [52] = 9, [53] = 9, [54] = 9, [55] = 9, [56] = 9, [57] = 9, [58] = 5,
  [59] = 5, [60] = 12, [61] = 12, [62] = 12, [63] = 7, [64] = 14, [65] = 10, [66] = 10, [67] = 10,
  [68] = 11, [69] = 9, [70] = 8, [71] = 11, [72] = 11, [73] = 4, [74] = 4, [75] = 9, [76] = 8,
  [77] = 12, [78] = 10, [79] = 11, [80] = 8, [81] = 11, [82] = 10, [83] = 9, [84] = 9, [85] = 10,
  [86] = 10, [87] = 14, [88] = 10, [89] = 9, [90] = 10, [91] = 5, [92] = 5, [93] = 5, [94] = 12,
  [95] = 7, [96] = 7, [97] = 9, [98] = 9, [99] = 8, [100] = 9, [101] = 9, [102] = 5, [103] = 9,
  [104] = 9, [105] = 4, [106] = 4, [107] = 8, [108] = 4, [109] = 14, [110] = 9, [111] = 9,
  [112] = 9, [113] = 9, [114] = 6, [115] = 7, [116] = 5, [117] = 9, [118] = 8, [119] = 11,
  [120] = 8, [121] = 8, [122] = 7, [123] = 9, [124] = 5, [125] = 9, [126] = 12,
}

local function string_width(text)
  local width = 0
  for k = 1, #text do width = width + advances[text:byte(k)] end
  return width
end

local function string_wrap(text, width)
  local result = ""
  local last_space = -1
  local i = 1
  while i <= #text do
    if string_width(text:sub(1, i)) > width and last_space ~= -1 then
      result = result .. text:sub(1, last_space) .. "\n"
      text = text:sub(last_space + 1, #text)
      i = 1
      last_space = -1
    end
    if text:sub(i, i) == " " then last_space = i end
    i = i + 1
  end
  if #text > 0 then result = result .. text end
  return result
end

local page = "Orla here. The reactor hall is sealed until the relay panel shows all eight lamps green, " ..
             "and the switches only work from the floor in front of them. Flip one and watch which lamps change."

function wrap_pages(n)
  local wrapped
  for _ = 1, n do wrapped = string_wrap(page, 540) end
  return wrapped
end
