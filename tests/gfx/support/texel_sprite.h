// Sprites made from texels, for the tests that draw sprites and read the pixels back.
#pragma once

#include "gfx/textures/texture_table.h"
#include "sprites/table/sprite.h"
#include "sprites/table/sprite_table.h"

#include <cstdint>
#include <vector>

// A new sprite of `side` x `side` texels (0xAABBGGRR, rows top first) per frame, each frame a whole
// texture; its index.
inline int32_t TestSprite_FromFrames(int32_t side, const std::vector<std::vector<uint32_t>>& frames)
{
    const int32_t index = Sprite_CreateEmpty();
    char name[] = "spr_texels";
    Sprite_SetSlot(index, new CSprite(), name);
    CSprite* sprite = Sprite_GetByIndex(index);
    sprite->width = sprite->height = side;
    sprite->frameCount = sprite->textureCount = int32_t(frames.size());
    sprite->textureIds = new int32_t[frames.size()];
    for (size_t i = 0; i < frames.size(); ++i)
        sprite->textureIds[i] = GR_Texture_CreateFromData(side, side, reinterpret_cast<const uint8_t*>(frames[i].data()),
            sizeof(uint32_t) * uint32_t(side) * uint32_t(side));
    sprite->ComputeRadius();
    return index;
}

inline int32_t TestSprite_FromTexels(int32_t side, const std::vector<uint32_t>& texels)
{
    return TestSprite_FromFrames(side, {texels});
}
