/*
 * Moves each axis of a rectangle separately: border or centring first, then the room limits, then
 * the speed limit.
 */
#include "draw/views/view_following.h"

#include <algorithm>
#include <cmath>

namespace {

// One axis: the new start of a span of `size` at `start` following `target` with a border.
float FollowAxis(float start, float size, float border, float speed, float target, float roomSize)
{
    const float t = std::floor(target);
    float next = start;
    if (size <= 2 * border) next = t - size / 2;
    else if (start > t - border) next = t - border;
    else if (t + border > start + size) next = t + border - size;
    next = std::max(0.0f, next);
    // A span wider than the room gets a negative start: size 400 in a room of 300 gives -100.
    if (roomSize > 0 && next + size > roomSize) next = roomSize - size;
    // Applied last, so even a correction back into the room moves at most speed per call.
    if (speed >= 0) next = std::clamp(next, start - speed, start + speed);
    return next;
}

}  // namespace

void View_Follow(FollowedArea& area, float targetX, float targetY, float roomWidth, float roomHeight)
{
    area.x = FollowAxis(area.x, area.width, float(area.borderX), float(area.speedX), targetX, roomWidth);
    area.y = FollowAxis(area.y, area.height, float(area.borderY), float(area.speedY), targetY, roomHeight);
}
