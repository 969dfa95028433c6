-- The Lua 5.4 side of bench/game_code.cpp's fog step: rm_lab's fog grid of 88 x 48 cells as a table
-- of 88 tables of 48 numbers, the player's stencil of 15 x 15 cells (a disc of radius 7.5 cells
-- cleared to 0), and the step: every cleared cell seen before becomes 0.5, then the disc around
-- (704, 384) is cleared again, cells outside the grid skipped.

local width, height, grid_size, clear_size = 88, 48, 16, 15

local fog = {}
for i = 0, width - 1 do
  local column = {}
  for j = 0, height - 1 do column[j] = 1 end
  fog[i] = column
end

local stencil = {}
for i = 0, clear_size - 1 do
  local column = {}
  for j = 0, clear_size - 1 do
    local dx, dy = i - (clear_size - 1) / 2, j - (clear_size - 1) / 2
    column[j] = (dx * dx + dy * dy <= 7.5 * 7.5) and 0 or 1
  end
  stencil[i] = column
end

local function clear_position(x, y)
  local r = clear_size // 2
  local cx, cy = x // grid_size - r, y // grid_size - r
  for i = 0, clear_size - 1 do
    for j = 0, clear_size - 1 do
      local v = stencil[i][j]
      local fx, fy = cx + i, cy + j
      if v == 0 and fx >= 0 and fy >= 0 and fx < width and fy < height then fog[fx][fy] = v end
    end
  end
end

local function begin_step()
  for i = 0, width - 1 do
    local column = fog[i]
    for j = 0, height - 1 do
      if column[j] == 0 then column[j] = 0.5 end
    end
  end
end

function fog_steps(n)
  for _ = 1, n do
    begin_step()
    clear_position(704, 384)
  end
end
