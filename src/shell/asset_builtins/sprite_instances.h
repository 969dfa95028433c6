// What the current room's instances must redo when a sprite they show changes its origin or
// bounding box. Main thread only.
#pragma once

#include <cstdint>

// Marks the bounding box of every instance of the current room (active and deactivated) that
// shows the sprite as changed, and queues each for its collision-tree entry. Nothing without a
// current room.
void Sprite_RefreshInstances(int32_t sprite);
