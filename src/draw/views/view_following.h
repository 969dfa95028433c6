// Moving a view rectangle towards a followed point: kept within a border of the view's edges (or
// centred when the view is at most twice its border), held inside the room, and limited in speed.
// Legacy views and cameras follow their targets through it. Pure arithmetic.
#pragma once

#include <cstdint>

struct FollowedArea {
    float x, y, width, height;
    int32_t borderX, borderY;
    int32_t speedX, speedY;  // negative: unlimited
};

// The area's new x and y for a target at (targetX, targetY), in a room of that size (0 x 0
// without a room: no clamp to the room's far edges).
void View_Follow(FollowedArea& area, float targetX, float targetY, float roomWidth, float roomHeight);
