#include "sprites/table/sprite_table.h"

SpriteTable Sprites;

CSprite* Sprite_GetByIndex(int32_t index)
{
    return index < 0 || index >= Sprites.count ? nullptr : Sprites.sprites[index];
}

int32_t Sprite_GetFrameCount(int32_t index)
{
    const CSprite* sprite = Sprite_GetByIndex(index);
    if (sprite == nullptr) return 0;
    return sprite->kind == SpriteKind_Skeletal ? 1 : sprite->frameCount;
}
