/*
 * Draws a filled circle into a temporary surface, reads it back as a bitmap and rebuilds an
 * existing sprite from that, then restores the render target and frees the surface.
 */
#include "draw/shapes/circle_sprite.h"

#include "draw/shapes/primitives.h"
#include "gfx/textures/bitmap.h"
#include "gfx/textures/surface_stack.h"
#include "gfx/textures/surfaces.h"
#include "sprites/table/sprite.h"
#include "sprites/table/sprite_table.h"

#include <memory>

namespace {

constexpr int32_t CircleSide = 64;

}  // namespace

int32_t Sprite_SetCircleImage(int32_t index)
{
    CSprite* sprite = Sprite_GetByIndex(index);
    if (sprite == nullptr) return -1;
    const int32_t surface = GR_Surface_Create(CircleSide, CircleSide, -1);
    if (surface < 0) return -1;
    // Noted before the push, so the failure path can tell whether a level was saved and must be
    // popped.
    const int depth = Surface_StackDepth();
    if (!Surface_PushTarget(0, surface)) {
        // A push refused only by the device's stack has still saved a level.
        if (Surface_StackDepth() > depth) Surface_PopTarget();
        GR_Surface_Free(surface, false);
        return -1;
    }
    // Centre (32, 32) with radius 32 makes the circle span the full surface.
    GR_Draw_Circle(CircleSide / 2.0f, CircleSide / 2.0f, CircleSide / 2.0f, false);
    const std::unique_ptr<TBitmap> bitmap(GR_Surface_ReadToBitmap(surface, 0, 0, CircleSide, CircleSide));
    if (bitmap != nullptr) sprite->InitFromBitmap(bitmap.get(), true, true, true, false, 0, 0, false);
    Surface_PopTarget();
    GR_Surface_Free(surface, false);
    return index;
}
