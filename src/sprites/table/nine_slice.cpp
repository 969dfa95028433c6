#include "sprites/table/nine_slice.h"

#include "gfx/textures/textured_quads.h"
#include "sprites/table/sprite.h"

namespace {

constexpr float DegreesToRadians = 3.1415927f / 180.0f;

}  // namespace

bool CNineSliceData::Draw(float x, float y, float width, float height, float angle, uint32_t colour, float alpha,
    int32_t frame, const CSprite* sprite, bool ignoreOrigin) const
{
    if (sprite->width < 1 || sprite->height < 1) return true;
    const float xScale = width / float(sprite->width);
    const float yScale = height / float(sprite->height);
    const float xOrigin = ignoreOrigin ? 0.0f : float(sprite->originX);
    const float yOrigin = ignoreOrigin ? 0.0f : float(sprite->originY);
    const SpriteFrameTexture texture = sprite->GetFrameTexture(frame);
    const float radians = angle * DegreesToRadians;
    if (sprite->entries != nullptr) {
        return GR_TPE_Draw(texture.entry, xOrigin, yOrigin, x, y, xScale, yScale, radians, colour, alpha);
    }
    return GR_Texture_Draw(texture.textureId, xOrigin, yOrigin, x, y, xScale, yScale, radians, colour, alpha);
}
