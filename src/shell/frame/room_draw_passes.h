// The room draw's passes over the running room: the draw events layer by layer with each layer's
// scripts and shader around its instances, the draw of the layers' elements, and the legacy
// depth-ordered draw of rooms without layers. Main thread only.
// Invariant: every layer walk runs from the room's last layer (greatest depth) to its first, so
// what lies behind is drawn first.
#pragma once

class CInstance;

// The instance's sprite the default way: the simple form when it draws at unit scale, unturned,
// white and opaque. Nothing without a sprite.
void DrawInstanceSprite(CInstance* instance);

// Hands the passes to the frame draw as its host (draw/frame/room_draw_host.h); start-up does it.
void RoomDrawPasses_Install();
