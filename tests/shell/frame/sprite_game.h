// A builder-made game whose one sprite, spr_block, is 4 x 4 pixels with its top two rows opaque,
// in two frames on one texture page, with masks from its pixels.
#pragma once

#include "datafile/game.h"
#include "datafile/png.h"
#include "datafile/sprite_masks.h"

#include <cstdint>
#include <vector>

inline datafile::Game GameWithSprite()
{
    std::vector<uint8_t> rgba(4 * 4 * 4, 0);
    for (int i = 0; i < 8; ++i) rgba[size_t(i) * 4 + 3] = 255;  // the top two rows opaque
    datafile::Game game = datafile::MinimalGame();
    game.texturePageEntries = {{.sourceWidth = 4, .sourceHeight = 4, .targetWidth = 4, .targetHeight = 4, .boundingWidth = 4,
        .boundingHeight = 4}};
    game.texturePages = {datafile::TexturePageFromPixels(4, 4, rgba)};
    const std::vector<uint8_t> mask = datafile::SpriteMaskFromPixels(4, 4, rgba);
    game.sprites = {datafile::Sprite{.name = "spr_block", .width = 4, .height = 4, .frames = {0, 0}, .masks = {mask, mask}}};
    return game;
}
