// A sprite of one frame made from texels, for the tests that draw sprites and read the pixels back.
#pragma once

#include "gfx/textures/texture_table.h"
#include "sprites/table/sprite.h"
#include "sprites/table/sprite_table.h"

#include <cstdint>
#include <vector>

// A new sprite of `side` x `side` texels (0xAABBGGRR, rows top first), its frame a whole texture;
// its index.
inline int32_t TestSprite_FromTexels(int32_t side, const std::vector<uint32_t>& texels)
{
    const int32_t index = Sprite_CreateEmpty();
    char name[] = "spr_texels";
    Sprite_SetSlot(index, new CSprite(), name);
    CSprite* sprite = Sprite_GetByIndex(index);
    sprite->width = sprite->height = side;
    sprite->frameCount = sprite->textureCount = 1;
    sprite->textureIds = new int32_t[1]{GR_Texture_CreateFromData(side, side, reinterpret_cast<const uint8_t*>(texels.data()),
        sizeof(uint32_t) * uint32_t(side) * uint32_t(side))};
    sprite->ComputeRadius();
    return index;
}
