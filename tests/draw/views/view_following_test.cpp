// A view follows its target within its border, centred when the border leaves no room, inside the
// room and no faster than its speed.
#include "draw/views/view_following.h"

#include <gtest/gtest.h>

TEST(ViewFollowing, KeepsTheTargetInsideTheBorderTheRoomAndTheSpeed)
{
    const struct {
        const char* what;
        FollowedArea area;
        float targetX, roomWidth;
        float x;
    } cases[] = {
        {"closer than the border to the left edge", {200, 0, 640, 480, 32, 32, -1, -1}, 100, 2000, 68},
        {"the same, at most 10 a frame", {200, 0, 640, 480, 32, 32, 10, 10}, 100, 2000, 190},
        {"closer than the border to the right edge", {0, 0, 640, 480, 32, 32, -1, -1}, 630, 2000, 22},
        {"inside the border: stays", {0, 0, 640, 480, 32, 32, -1, -1}, 300, 2000, 0},
        {"wider than the room", {0, 0, 800, 480, 32, 32, -1, -1}, 300, 640, -160},
        {"at most twice its border: centred", {0, 0, 64, 480, 32, 32, -1, -1}, 300.7f, 2000, 268},
        {"kept from the room's left edge", {100, 0, 640, 480, 32, 32, -1, -1}, 10, 2000, 0},
    };
    for (const auto& c : cases) {
        FollowedArea area = c.area;
        View_Follow(area, c.targetX, 240, c.roomWidth, 480);
        EXPECT_EQ(area.x, c.x) << c.what;
    }
}
