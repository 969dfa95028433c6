-- The Lua 5.4 side of bench/game_code.cpp's chase step: the three pine-cone enemies of rm_outside
-- each search a shortest path on their 82 x 42 planning grid to the player's cell, a breadth-first
-- search with four neighbours (as mp_grid_path without diagonals), then trace it back into a list
-- of cell centres. The benchmark hands over the grid as the game marked it (`grid`: row after row,
-- '1' blocked and '0' free), the enemies' cells (`starts`: "h,v;h,v;h,v") and the player's
-- (`goal`: "h,v").

local width, height, left, top, size = 82, 42, 50, 45, 16

local blocked = {}
for i = 1, width * height do blocked[i - 1] = grid:sub(i, i) == "1" end

local start_cells = {}
for h, v in starts:gmatch("(%d+),(%d+)") do start_cells[#start_cells + 1] = tonumber(v) * width + tonumber(h) end
local goal_h, goal_v = goal:match("(%d+),(%d+)")
local goal_cell = tonumber(goal_v) * width + tonumber(goal_h)

-- The search's state: each cell's distance from the start, and the queue of cells to spread from.
local distance, queue, tail

local function visit(other, next_distance)
  if not blocked[other] and distance[other] == nil then
    distance[other] = next_distance
    tail = tail + 1
    queue[tail] = other
  end
end

-- The number of points of the path from `start` to the goal, 0 when there is none.
local function search(start)
  distance, queue, tail = {[start] = 0}, {start}, 1
  local head = 1
  while head <= tail do
    local cell = queue[head]
    head = head + 1
    if cell == goal_cell then break end
    local h, v = cell % width, cell // width
    local next_distance = distance[cell] + 1
    if h > 0 then visit(cell - 1, next_distance) end
    if h < width - 1 then visit(cell + 1, next_distance) end
    if v > 0 then visit(cell - width, next_distance) end
    if v < height - 1 then visit(cell + width, next_distance) end
  end
  if distance[goal_cell] == nil then return 0 end
  local points, cell = {}, goal_cell
  while true do
    points[#points + 1] = {left + (cell % width) * size + size / 2, top + (cell // width) * size + size / 2}
    if cell == start then break end
    local h, v, d = cell % width, cell // width, distance[cell] - 1
    if h > 0 and distance[cell - 1] == d then cell = cell - 1
    elseif h < width - 1 and distance[cell + 1] == d then cell = cell + 1
    elseif v > 0 and distance[cell - width] == d then cell = cell - width
    else cell = cell + width end
  end
  return #points
end

function chase_steps(n)
  local total = 0
  for _ = 1, n do
    for i = 1, #start_cells do total = total + search(start_cells[i]) end
  end
  return total
end
